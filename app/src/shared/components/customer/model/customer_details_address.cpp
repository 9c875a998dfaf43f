// The customer form's address lookup, delivery-zone check and paste.
#include "shared/components/customer/model/customer_details_state.h"

#include "server/customer_service.h"
#include "shared/components/customer/model/customer_form_submission.h"
#include "shared/components/customer/model/customer_form_validation.h"
#include "shared/components/customer/model/pos_customer_mapper.h"
#include "utils/logging.h"

#include <QPointer>

namespace {

// What staff get when a picked address has no postcode: its zone cannot be checked, and a
// delivery cannot be saved without one.
const QString kPostcodeForZone = QStringLiteral("Postcode is required for delivery");

// The characters of a phone number: digits, "+", "-", brackets and white space.
QString phoneCharacters(const QString &text)
{
    // Drops letters and other signs but keeps inner spaces: "Tel: (020) 555-01" becomes "(020)
    // 555-01", the space after the colon being trimmed at the end.
    QString kept;
    for (const QChar c : text) {
        if (c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('(')
            || c == QLatin1Char(')') || c.isSpace()) {
            kept.append(c);
        }
    }
    return kept.trimmed();
}

} // namespace

// Searches by the postcode of the first working address, the one the form edits. The lookup opens
// at once, either with an error or as loading, and lookUp() fills it in later.
void CustomerDetailsState::onFindAddress()
{
    const QString postcode = m_record && !m_record->workingAddresses.isEmpty()
        ? m_record->workingAddresses.first().postCode.trimmed()
        : QString();
    // Counted up even when the postcode turns out empty, so that the answer to an earlier search
    // still under way cannot land in this lookup.
    ++m_lookupGeneration;
    m_foundAddresses.clear();
    if (postcode.isEmpty()) {
        m_lookupPostcode.clear();
        m_lookup
            = PosCustomerLookup { QStringLiteral("Addresses"), {}, false, kEnterPostcodeFirst };
        emit changed();
        return;
    }
    // Must be set before lookUp() starts, since the answer is accepted only if this still equals
    // the postcode searched for.
    m_lookupPostcode = postcode;
    m_lookup = PosCustomerLookup { QStringLiteral("Addresses at ") + postcode, {}, true, {} };
    emit changed();
    QCoro::connect(lookUp(postcode), this, [] {});
}

QCoro::Task<void> CustomerDetailsState::lookUp(QString postcode)
{
    // The state can be destroyed during the wait. The guard pointer and the copies of the service
    // and the report function live in the coroutine, so the error path below works without reading
    // a member.
    const QPointer<CustomerDetailsState> self(this);
    const std::shared_ptr<CustomerService> service = m_service;
    const auto report = m_options.report;
    const quint64 generation = m_lookupGeneration;
    // Stays unset only when the call failed; an empty list means the search worked but found
    // nothing. The two cases show different errors.
    std::optional<QList<Address>> found;
    try {
        // The call is made before its wait: g++ 12 destroys a value built inside an awaited
        // expression twice.
        QCoro::Task<QList<Address>> call
            = service->searchAddresses(SearchAddressRequest { postcode });
        found = co_await std::move(call);
    } catch (...) {
        utils::logError(std::current_exception(), utils::LogErrorOptions().withoutToast());
        if (report) {
            // The postcode stays out of the report: it is what staff typed.
            report(std::current_exception(),
                QVariantMap { { QStringLiteral("location"), QStringLiteral("searchAddresses") } });
        }
    }
    // Only the answer for the postcode the open lookup shows is used.
    if (!self || generation != m_lookupGeneration || !m_lookup || m_lookupPostcode != postcode) {
        // `self` is tested first because no member may be read once the object is gone. If search
        // 1 is still waiting when search 2 starts, the counter has moved on and the answer to
        // search 1 ends here.
        co_return;
    }
    m_lookup->loading = false;
    if (!found) {
        m_foundAddresses.clear();
        m_lookup->error = kLookupFailed;
    } else {
        m_foundAddresses = *found;
        for (const Address &a : *found) {
            // The lines are added in the order of m_foundAddresses, because onLookupPick() uses
            // the index of the chosen line to find the address.
            m_lookup->addresses.append(posCustomerAddressLine(a));
        }
        if (found->isEmpty()) {
            m_lookup->error = kNoAddresses;
        }
    }
    emit changed();
}

void CustomerDetailsState::closeLookup()
{
    if (m_lookup) {
        m_lookup.reset();
        // Makes lookUp() drop an answer that arrives after closing.
        ++m_lookupGeneration;
        emit changed();
    }
}

// Closes the lookup, writes the picked address into the record as one edit and, for a delivery,
// starts the zone check. An index outside the found addresses changes nothing.
void CustomerDetailsState::onLookupPick(int index)
{
    if (index < 0 || index >= m_foundAddresses.size()) {
        return;
    }
    const Address picked = m_foundAddresses.at(index);
    m_lookup.reset();
    ++m_lookupGeneration;
    CustomerEdits edits;
    edits.postCode = picked.postCode;
    edits.line1 = picked.line1;
    edits.line2 = picked.line2;
    edits.city = picked.city;
    m_record = CustomerDetailsData::updateModel(m_record, edits);
    m_errors.clear();
    // Done for every pick, also for a collection or a missing postcode where no new check starts:
    // a check of the previous address must not write its zone or error over this one.
    ++m_zoneGeneration;
    m_zoneText.reset();
    if (!m_details.collection) {
        if (picked.postCode && !picked.postCode->trimmed().isEmpty()) {
            QCoro::connect(checkZone(picked), this, [] {});
        } else {
            m_errors.insert(QStringLiteral("postCode"), kPostcodeForZone);
        }
    }
    emit changed();
}

// Takes the address by value, as the coroutine still needs it after onLookupPick() has returned.
// The guards work as in lookUp(), with a counter of their own, so a new address search does not
// cancel a zone check.
QCoro::Task<void> CustomerDetailsState::checkZone(Address picked)
{
    const QPointer<CustomerDetailsState> self(this);
    const std::shared_ptr<CustomerService> service = m_service;
    const auto report = m_options.report;
    const quint64 generation = m_zoneGeneration;
    const QString postcode = picked.postCode.value_or(QString());
    std::optional<ZipDeliveryCharge> zone;
    // After the try block either `zone` or `failure` is set, never both; the branch at the end
    // relies on this.
    std::exception_ptr failure;
    try {
        QCoro::Task<ZipDeliveryCharge> call = service->verifyDeliveryAddress(postcode, picked);
        zone = co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
        utils::logError(failure);
        if (report) {
            // Neither the postcode nor the position goes into the report.
            report(failure,
                QVariantMap {
                    { QStringLiteral("location"), QStringLiteral("verifyDeliveryAddress") },
                    { QStringLiteral("error"),
                        customerErrorMessages(failure).join(QLatin1Char('\n')) } });
        }
    }
    // An answer for an address picked before the latest one is dropped.
    if (!self || generation != m_zoneGeneration) {
        co_return;
    }
    if (zone) {
        m_zoneText = posCustomerZoneText(*zone, m_options.currencySymbol);
    } else {
        m_zoneText.reset();
        // Replaces the whole error set, leaving the postcode as the one field with an error. Two
        // messages appear there as two lines.
        m_errors = CustomerFormErrors { { QStringLiteral("postCode"),
            customerErrorMessages(failure).join(QLatin1Char('\n')) } };
    }
    emit changed();
}

// An unset text ends it without a notice. Otherwise the filtered text, not the raw clipboard, goes
// through onFieldChanged() like typed input and is repeated in the notice.
void CustomerDetailsState::onPaste(
    PosCustomerField field, const std::optional<QString> &clipboardText)
{
    if (!clipboardText) {
        return;
    }
    const QString phone = phoneCharacters(*clipboardText);
    onFieldChanged(field, phone);
    emit notice(QStringLiteral("Phone number pasted: ") + phone);
}

void CustomerDetailsState::onPasteFailed()
{
    emit notice(QStringLiteral("Failed to paste from clipboard"));
}

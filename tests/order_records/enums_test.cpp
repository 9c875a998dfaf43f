#include "order_fixtures.h"
#include "platform/crash_report_recorder.h"
#include "server/dto/enums/charge_type.h"
#include "server/dto/enums/discount_type.h"
#include "server/dto/enums/order_status.h"
#include "server/dto/enums/order_status_filter_id.h"
#include "server/dto/enums/order_type.h"
#include "server/dto/enums/payment_status.h"
#include "server/dto/enums/preparation_status.h"
#include "server/dto/enums/terminal_action_status.h"
#include "utils/logging.h"

#include <QStringList>

#include <gtest/gtest.h>

using order_fixtures::expectFailure;
using order_fixtures::Failure;

namespace {

// Every value's code decodes back to the value, and every code of the table is some value's.
template<class E, class Decode, class Encode>
void expectRoundTrip(const auto &values, const auto &byCode, Decode decode, Encode encode)
{
    for (const E value : values) {
        const auto code = encode(value);
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(decode(*code), value) << code->toStdString();
        EXPECT_EQ(byCode.value(*code), value);
    }
}

TEST(EnumCodesTest, EveryTableRoundTrips)
{
    using namespace order_status;
    EXPECT_EQ(orderStatusesByCode().size(), 22);
    EXPECT_EQ(orderStatusesByValue().size(), 21);
    expectRoundTrip<OrderStatus>(allOrderStatuses, orderStatusesByCode(), orderStatusFromJson,
        [](OrderStatus s) { return orderStatusToJson(s); });

    using namespace order_type;
    EXPECT_EQ(orderTypesByCode().size(), 5);
    EXPECT_EQ(orderTypeCodesByType().size(), 5);
    expectRoundTrip<OrderType>(allOrderTypes, orderTypesByCode(), orderTypeFromJson,
        [](OrderType t) { return orderTypeToJson(t); });

    using namespace preparation_status;
    EXPECT_EQ(preparationStatusesByCode().size(), 4);
    EXPECT_EQ(preparationStatusCodesByStatus().size(), 4);
    expectRoundTrip<PreparationStatus>(allPreparationStatuses, preparationStatusesByCode(),
        preparationStatusFromJson, [](PreparationStatus s) { return preparationStatusToJson(s); });

    using namespace order_filter;
    EXPECT_EQ(orderStatusFilterIdsByCode().size(), 4);
    EXPECT_EQ(orderStatusFilterIdsByValue().size(), 4);
    expectRoundTrip<OrderStatusFilterId>(allOrderStatusFilterIds, orderStatusFilterIdsByCode(),
        orderStatusFilterIdFromJson,
        [](OrderStatusFilterId id) { return std::optional(orderStatusFilterIdToJson(id)); });

    EXPECT_EQ(charge_type::chargeTypesByCode().size(), 3);
    for (auto it = charge_type::chargeTypesByCode().begin();
         it != charge_type::chargeTypesByCode().end(); ++it) {
        EXPECT_EQ(charge_type::chargeTypeFromJson(it.key()), it.value());
    }
    for (const PaymentStatus status : allPaymentStatuses) {
        EXPECT_EQ(paymentStatusFromCode(paymentStatusCode(status)), status);
    }

    // Absent codes and values stay absent.
    EXPECT_EQ(orderStatusToJson(std::nullopt), std::nullopt);
    EXPECT_EQ(orderTypeToJson(std::nullopt), std::nullopt);
    EXPECT_EQ(orderTypeFromJson(std::nullopt), std::nullopt);
    EXPECT_EQ(preparationStatusToJson(std::nullopt), std::nullopt);
}

TEST(EnumCodesTest, CodesAreTheServersWords)
{
    EXPECT_EQ(order_status::orderStatusToJson(OrderStatus::unconfirmedUnpaid),
        QStringLiteral("unconfirmed_unpaid"));
    EXPECT_EQ(order_status::orderStatusToJson(OrderStatus::inKitchen), QStringLiteral("inkitchen"));
    EXPECT_EQ(order_type::orderTypeToJson(OrderType::takeAway), QStringLiteral("take_away"));
    EXPECT_EQ(
        paymentStatusCode(PaymentStatus::partiallyRefunded), QStringLiteral("partially_refunded"));
    EXPECT_EQ(preparation_status::preparationStatusToJson(PreparationStatus::expoBumped),
        QStringLiteral("expo_bumped"));
    EXPECT_EQ(charge_type::chargeTypeFromJson(QStringLiteral("processing_fee")),
        ChargeType::processingFee);
}

TEST(EnumCodesTest, PartiallyRefundedIsReadAsRefundedAndWrittenAsRefunded)
{
    const auto status = order_status::orderStatusFromJson(QStringLiteral("partiallyrefunded"));
    EXPECT_EQ(status, OrderStatus::refunded);
    EXPECT_EQ(order_status::orderStatusToJson(status), QStringLiteral("refunded"));
}

// The declaration order is part of the contract: other code compares indices and walks values.
TEST(EnumCodesTest, IndicesNamesAndTextForms)
{
    EXPECT_EQ(int(OrderStatus::inKitchen), 4);
    EXPECT_EQ(int(OrderStatus::paid), 20);
    EXPECT_EQ(int(OrderType::takeAway), 4);
    EXPECT_EQ(int(PaymentStatus::partiallyRefunded), 3);
    EXPECT_EQ(int(ChargeType::service), 2);
    EXPECT_EQ(int(OrderStatusFilterId::completed), 3);

    EXPECT_EQ(orderTypeText(OrderType::takeAway), QStringLiteral("OrderType.takeAway"));
    EXPECT_EQ(orderStatusText(OrderStatus::inKitchen), QStringLiteral("OrderStatus.inKitchen"));
    EXPECT_EQ(
        chargeTypeText(ChargeType::processingFee), QStringLiteral("ChargeType.processingFee"));
    EXPECT_EQ(orderStatusFilterIdText(OrderStatusFilterId::ready),
        QStringLiteral("OrderStatusFilterId.ready"));
    EXPECT_EQ(paymentStatusText(PaymentStatus::partiallyRefunded),
        QStringLiteral("PaymentStatus.partiallyRefunded"));
    EXPECT_EQ(preparationStatusText(PreparationStatus::expoBumped),
        QStringLiteral("PreparationStatus.expoBumped"));
    EXPECT_EQ(discountTypeText(DiscountType::percent), QStringLiteral("DiscountType.percent"));
    EXPECT_EQ(TerminalActionStatus(TerminalActionStatus::inProgress).text(),
        QStringLiteral("TerminalActionStatus.inProgress"));

    // Look-ups by name are exact, and each name reads back.
    for (const OrderStatus s : allOrderStatuses) {
        EXPECT_EQ(orderStatusFromName(orderStatusName(s)), s);
    }
    for (const OrderType t : allOrderTypes) {
        EXPECT_EQ(orderTypeFromName(orderTypeName(t)), t);
    }
    for (const PaymentStatus s : allPaymentStatuses) {
        EXPECT_EQ(paymentStatusFromName(paymentStatusName(s)), s);
    }
    for (const OrderStatusFilterId id : allOrderStatusFilterIds) {
        EXPECT_EQ(orderStatusFilterIdFromName(orderStatusFilterIdName(id)), id);
    }
    EXPECT_EQ(orderTypeFromName(u"TakeAway"), std::nullopt);
    EXPECT_EQ(orderStatusName(OrderStatus::readyToDispatch), QStringLiteral("readyToDispatch"));
}

TEST(EnumCodesTest, DecodersTreatUnknownCodesAsTheirEnumerationSays)
{
    // Order types and charge types must be known: the record fails.
    EXPECT_EQ(expectFailure([] { order_type::orderTypeFromJson(QStringLiteral("EAT_IN")); },
                  Failure::unknownEnum),
        QStringLiteral("Unknown enum value: EAT_IN"));
    EXPECT_EQ(expectFailure([] { charge_type::chargeTypeFromJson(QStringLiteral("tip")); },
                  Failure::unknownEnum),
        QStringLiteral("Unknown enum value: tip"));
    EXPECT_EQ(
        expectFailure([] { charge_type::chargeTypeFromJson(std::nullopt); }, Failure::unknownEnum),
        QStringLiteral("Unknown enum value: null"));

    // The others give none, quietly.
    EXPECT_EQ(
        preparation_status::preparationStatusFromJson(QStringLiteral("cooking")), std::nullopt);
    EXPECT_EQ(paymentStatusFromCode(QStringLiteral("Paid")), std::nullopt);
    EXPECT_EQ(paymentStatusFromCode(QStringLiteral("partially_refunded")),
        PaymentStatus::partiallyRefunded);

    using order_filter::orderStatusFilterIdFromJson;
    EXPECT_EQ(orderStatusFilterIdFromJson(QStringLiteral("READY")), OrderStatusFilterId::ready);
    EXPECT_EQ(orderStatusFilterIdFromJson(QStringLiteral("Pending")), OrderStatusFilterId::pending);
    EXPECT_EQ(orderStatusFilterIdFromJson(QStringLiteral("ready ")), std::nullopt);
    EXPECT_EQ(orderStatusFilterIdFromJson(std::nullopt), std::nullopt);

    using S = TerminalActionStatus;
    EXPECT_EQ(S::fromString(QStringLiteral("canceled")), S::cancelled);
    EXPECT_EQ(S::fromString(QStringLiteral("cancelled")), S::cancelled);
    EXPECT_EQ(S::fromString(QStringLiteral("in_progress")), S::inProgress);
    EXPECT_EQ(S::fromString(QStringLiteral("CANCELLED")), std::nullopt);
    EXPECT_EQ(S::fromString(std::nullopt), std::nullopt);
}

TEST(EnumCodesTest, EveryStatusHasItsTab)
{
    using order_filter::orderStatusFilterIdByStatus;
    using F = OrderStatusFilterId;
    const std::vector<std::pair<OrderStatus, F>> expected = {
        { OrderStatus::pending, F::scheduled },
        { OrderStatus::unconfirmed, F::scheduled },
        { OrderStatus::unconfirmedUnpaid, F::scheduled },
        { OrderStatus::sent, F::scheduled },
        { OrderStatus::inKitchen, F::pending },
        { OrderStatus::readyToCollect, F::ready },
        { OrderStatus::readyToServe, F::ready },
        { OrderStatus::onTheWay, F::ready },
        { OrderStatus::assigned, F::ready },
        { OrderStatus::arrived, F::ready },
        { OrderStatus::delivered, F::completed },
        { OrderStatus::collected, F::completed },
        { OrderStatus::toPrepare, F::scheduled },
        { OrderStatus::accepted, F::scheduled },
        { OrderStatus::cart, F::scheduled },
        { OrderStatus::readyToDispatch, F::ready },
        { OrderStatus::failed, F::completed },
        { OrderStatus::served, F::completed },
        { OrderStatus::voided, F::completed },
        { OrderStatus::refunded, F::scheduled },
        { OrderStatus::paid, F::scheduled },
    };
    ASSERT_EQ(expected.size(), allOrderStatuses.size());
    for (const auto &[status, tab] : expected) {
        EXPECT_EQ(orderStatusFilterIdByStatus(status), tab)
            << orderStatusName(status).toStdString();
    }
    EXPECT_EQ(orderStatusFilterIdByStatus(std::nullopt), F::scheduled);
    EXPECT_EQ(order_filter::orderStatusFilterIdsByStatus().size(), 19);
}

// ---- unknown order statuses --------------------------------------------------------------------

QStringList g_consoleLines;

void captureConsole(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_consoleLines.append(utils::consoleLine(type, context.category, message));
}

class UnknownStatusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::CrashReportClient::install(&recorder);
        g_consoleLines.clear();
        m_previous = qInstallMessageHandler(captureConsole);
    }
    void TearDown() override
    {
        qInstallMessageHandler(m_previous);
        platform::CrashReportClient::install(nullptr);
    }

    QStringList reports() const
    {
        QStringList out;
        for (const platform::ReportEvent &event : recorder.events()) {
            EXPECT_EQ(event.level, platform::ReportLevel::Warning);
            out.append(event.message);
        }
        return out;
    }

    platform::RecordingCrashReportClient recorder;

private:
    QtMessageHandler m_previous = nullptr;
};

// Codes are unique to this test: the set of reported codes lives as long as the process.
TEST_F(UnknownStatusTest, EachUnknownCodeIsReportedOncePerProcess)
{
    using order_status::orderStatusFromJson;
    EXPECT_EQ(orderStatusFromJson(QStringLiteral("Pending")), std::nullopt);
    EXPECT_EQ(orderStatusFromJson(QStringLiteral("Pending")), std::nullopt);
    EXPECT_EQ(orderStatusFromJson(QStringLiteral("pending ")), std::nullopt);
    EXPECT_EQ(orderStatusFromJson(std::nullopt), std::nullopt);
    EXPECT_EQ(orderStatusFromJson(QStringLiteral("pending")), OrderStatus::pending);

    EXPECT_EQ(reports(),
        QStringList({ QStringLiteral("Unknown order_status from API: Pending"),
            QStringLiteral("Unknown order_status from API: pending ") }));
    EXPECT_EQ(g_consoleLines,
        QStringList({ QStringLiteral("[DTO] Unknown order_status from API: Pending"),
            QStringLiteral("[DTO] Unknown order_status from API: pending ") }));
    EXPECT_TRUE(order_status::reportedUnknownStatuses().contains(QStringLiteral("Pending")));
}

} // namespace

#pragma once

#include "shared/components/customer/model/pos_customer_model.h"
#include "theme/pos_layout.h"

#include <QMap>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <functional>

class PosSearchField;
class QLineEdit;
class QGridLayout;

// What the customer panel reports. All are given except the two repeat actions; an absent
// repeat action disables its buttons.
struct PosCustomerCallbacks
{
    std::function<void()> onBack;
    std::function<void(const QString &text)> onSearchChanged;
    std::function<void(const QString &text)> onSearchSubmitted;
    std::function<void(int index)> onResultPick;
    std::function<void()> onResultsDismiss;
    std::function<void(PosCustomerTab tab)> onTabChanged;
    std::function<void(PosCustomerField field, const QString &text)> onFieldChanged;
    std::function<void()> onFindAddress;
    std::function<void(int index)> onLookupPick;
    std::function<void()> onEnterManually;
    std::function<void()> onLookupDismiss;
    std::function<void(PosCustomerField field)> onPaste; // mobile, home or other
    std::function<void()> onToggleMoreFields;
    std::function<void()> onRepeatLastOrder; // optional
    std::function<void(int index)> onRepeatOrder; // optional
    std::function<void()> onCancel;
    std::function<void()> onSaveOnly;
    std::function<void()> onSaveAndUse;
};

// The customer panel: the search box with its results, the customer's figures, the form and
// last-order tabs, the address lookup and the footer's save and repeat actions. It keeps no
// customer data: it draws the model it is given and reports every action; the owner answers by
// rebuilding it with a new model. Its text boxes live as long as the panel and a rebuild writes
// only the texts that differ from the model, so typing and the cursor are never disturbed.
class PosCustomerView : public QWidget
{
    Q_OBJECT

public:
    PosCustomerView(PosLayout layout, PosCustomerModel model, PosCustomerCallbacks callbacks,
        QWidget *parent = nullptr);
    ~PosCustomerView() override;

    // The owner's rebuild: brings the text boxes in step with the model, then redraws what the
    // model changed (nothing when layout, model and the repeat actions' presence are the same).
    void rebuild(PosLayout layout, PosCustomerModel model, PosCustomerCallbacks callbacks);

    const PosCustomerModel &model() const { return m_model; }
    const PosLayout &posLayout() const { return m_layout; }
    bool isCompact() const { return m_layout.tier() == PosTier::compact; }
    int pad() const { return isCompact() ? 16 : 20; }
    int gapX() const { return isCompact() ? 16 : 24; }
    int gapY() const { return isCompact() ? 12 : 16; }

    PosSearchField *searchField() const { return m_search; }
    QLineEdit *fieldInput(PosCustomerField field) const { return m_inputs.value(field); }
    // How many times a rebuild replaced a text box's text.
    quint64 textWrites() const { return m_textWrites; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sync(QLineEdit *input, const QString &text);
    void syncAll();
    void redraw();
    void keepInputs();
    QWidget *buildHeader(QWidget *parent);
    QWidget *buildStats(QWidget *parent);
    QWidget *buildTabs(QWidget *parent);
    QWidget *buildForm(QWidget *parent);
    QWidget *buildField(PosCustomerField field, QWidget *parent);
    QWidget *buildMoreButton(QWidget *parent);
    QWidget *buildLookup(QWidget *parent);
    QWidget *buildHistory(QWidget *parent);
    QWidget *buildFooter(QWidget *parent);
    void buildResults();
    void placeResults();
    void placeLookup();

    PosLayout m_layout;
    PosCustomerModel m_model;
    PosCustomerCallbacks m_callbacks;
    PosSearchField *m_search;
    QMap<PosCustomerField, QLineEdit *> m_inputs;
    bool m_syncing = false;
    quint64 m_textWrites = 0;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_resultsLayer;
    QPointer<QWidget> m_results;
    QPointer<QScrollArea> m_formScroll;
    QPointer<QWidget> m_formContent;
    QPointer<QWidget> m_lookupLayer;
    QPointer<QWidget> m_lookup;
};

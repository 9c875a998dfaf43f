#pragma once

#include <QWidget>

class CustomerDisplayPayload;

// The payment step, the whole screen in its tone: "Amount to pay", the amount due (the total when
// none is given) and the step's icon and words.
class CustomerPaymentView : public QWidget
{
    Q_OBJECT

public:
    explicit CustomerPaymentView(const CustomerDisplayPayload &payload, QWidget *parent = nullptr);
    void setPayload(const CustomerDisplayPayload &payload);

private:
    QWidget *m_content = nullptr;
};

// The thank-you after an approved payment, on green.
class CustomerThanksView : public QWidget
{
    Q_OBJECT

public:
    explicit CustomerThanksView(const CustomerDisplayPayload &payload, QWidget *parent = nullptr);
    void setPayload(const CustomerDisplayPayload &payload);

private:
    QWidget *m_content = nullptr;
};

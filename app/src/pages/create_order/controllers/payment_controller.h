#pragma once

#include <QObject>

// The split-payment controller.
class PaymentController : public QObject
{
    Q_OBJECT

public:
    PaymentController() = default;
};

#pragma once

#include "shared/components/pos_dialog.h"

#include <QCoroTask>

#include <functional>
#include <optional>

// "Complete N paid orders?": how many orders move, to what, and which stay behind.
class PosCompleteAllDialog : public PosDialogShell
{
    Q_OBJECT
public:
    static constexpr qreal kWidth = 460;

    PosCompleteAllDialog(int count, const QString &body, std::function<void()> onCancel,
        std::function<void()> onConfirm, QWidget *parent = nullptr);

    static QString title(int count);
    // True when confirmed; a Cancel or a tap outside gives false.
    static QCoro::Task<bool> show(QWidget *context, int count, QString body);
};

// "Fail order #1234?": what failing means, keep or fail.
class PosFailOrderDialog : public PosDialogShell
{
    Q_OBJECT
public:
    static constexpr qreal kWidth = 460;
    static inline const QString kBody = QStringLiteral(
        "It moves to Completed as failed and leaves the kitchen queue. The customer is not "
        "refunded automatically.");

    PosFailOrderDialog(const std::optional<QString> &orderNumber, std::function<void()> onKeep,
        std::function<void()> onFail, QWidget *parent = nullptr);

    static QString title(const std::optional<QString> &orderNumber);
    static QCoro::Task<bool> show(QWidget *context, std::optional<QString> orderNumber);
};

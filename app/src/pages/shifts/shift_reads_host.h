#pragma once

#include "pages/shifts/xz_reads_content.h"
#include "server/dto/shift.h"
#include "shared/services/shift_screen_services.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

// Shows the shift screen over a screen's menu area (the order panel beside it stays), following
// the area's place and size, and hides it again.
class ShiftReadsHost : public QObject
{
    Q_OBJECT
public:
    ShiftReadsHost(QWidget *menuArea, ShiftScreenServices services, QObject *parent = nullptr);

    // With no shift, or an ended one, the float dialog opens (without Cancel) and a started shift
    // is kept; otherwise the shift screen shows that shift.
    void showXZReads(std::optional<Shift> shift);
    // Hides the shift screen and forgets its shift.
    void hideXZReads();
    XZReadsContent *content() const { return m_content; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QPointer<QWidget> m_menuArea;
    ShiftScreenServices m_services;
    QPointer<XZReadsContent> m_content;
};

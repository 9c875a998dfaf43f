/*
 * Keeps at most one shift screen laid over the menu area, as a sibling widget under the same
 * parent. Showing replaces an earlier screen, and an event filter on the menu area carries its
 * moves and resizes over to the screen. Without an open shift, the start dialog is raised instead.
 */
#include "pages/shifts/shift_reads_host.h"

#include "pages/shifts/xz_reads_content.h"
#include "shared/guards/shift_screen_guard.h"

#include <QCoroTask>
#include <QEvent>

ShiftReadsHost::ShiftReadsHost(QWidget *menuArea, ShiftScreenServices services, QObject *parent)
    : QObject(parent)
    , m_menuArea(menuArea)
    , m_services(std::move(services))
{
    if (m_menuArea) {
        m_menuArea->installEventFilter(this);
    }
}

void ShiftReadsHost::showXZReads(std::optional<Shift> shift)
{
    if (!m_menuArea) {
        return;
    }
    if (!shift || shift->endTime) {
        // The answer is not used here, so a newly started shift does not bring up the shift screen
        // from this call.
        QCoro::connect(shift_guard::showStartShiftDialog(shift_guard::guardOf(m_services),
                           QPointer<QObject>(m_menuArea.data()), false),
            this, [](std::optional<Shift>) {});
        return;
    }
    hideXZReads();
    const QPointer<ShiftReadsHost> self(this);
    m_content = new XZReadsContent(
        *shift, m_services,
        [self] {
            if (self) {
                self->hideXZReads();
            }
        },
        m_menuArea->parentWidget());
    place();
    m_content->show();
    m_content->raise();
}

void ShiftReadsHost::hideXZReads()
{
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
        m_content = nullptr;
    }
}

bool ShiftReadsHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_menuArea && m_content
        && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        place();
    }
    return QObject::eventFilter(watched, event);
}

void ShiftReadsHost::place()
{
    if (m_content && m_menuArea) {
        // Siblings share one coordinate system, so the geometry can be copied unchanged.
        m_content->setGeometry(m_menuArea->geometry());
    }
}

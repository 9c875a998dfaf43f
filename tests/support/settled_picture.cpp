/*
 * Brings a window to rest and grabs one of its widgets as an image. Marked controls carry a
 * dynamic property; the visible ones are hidden before settling, so the layout closes up without
 * them, and are shown again after the grab.
 */
#include "settled_picture.h"

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QWidget>

namespace testing_support {

namespace {
const char *const kTestOnly = "posTestOnly";
// Laying out can ask for more laying out (a scroll area learning its content's size); a few
// rounds reach rest.
constexpr int kSettleRounds = 4;
} // namespace

void settle(QWidget *widget)
{
    QWidget *top = widget->window();
    top->ensurePolished();
    for (int round = 0; round < kSettleRounds; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        for (QAbstractAnimation *animation : top->findChildren<QAbstractAnimation *>()) {
            const int total = animation->totalDuration();
            // An endless animation reports a total of -1 and has no end to jump to.
            if (animation->state() == QAbstractAnimation::Running && total >= 0) {
                const bool forward = animation->direction() == QAbstractAnimation::Forward;
                // A 200 ms fade running backward ends at 0, a forward one at 200.
                animation->setCurrentTime(forward ? total : 0);
            }
        }
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void markTestOnly(QWidget *control)
{
    control->setProperty(kTestOnly, true);
}

QImage settledPicture(QWidget *widget)
{
    QList<QWidget *> hidden;
    for (QWidget *child : widget->window()->findChildren<QWidget *>()) {
        // Recording only visible controls keeps one the test had already hidden from being shown
        // afterwards.
        if (child->property(kTestOnly).toBool() && child->isVisible()) {
            child->hide();
            hidden.append(child);
        }
    }
    settle(widget);
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    for (QWidget *child : std::as_const(hidden)) {
        child->show();
    }
    return image;
}

} // namespace testing_support

/*
 * Puts a single panel in a real window, feeds it a model and lets tests read the result through
 * object names and accessible names. show() comes before any check, since it sets the content,
 * makes the window visible and waits for it to settle; sizes read earlier are not final. The
 * lookups, the overflow check and the screenshot all work on the panel, not on the window around
 * it.
 */
#pragma once

#include "settled_picture.h"
#include "shared/components/menu/pos_lazy_list.h"
#include "shared/components/menu/pos_menu_parts.h"
#include "shared/components/menu/pos_menu_tile_view.h"
#include "theme/pos_layout.h"

#include <QDir>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace menu_views_test {

// A window of the given size filled by one panel, as the order-taking screen places it.
template<class View> struct PanelWindow
{
    explicit PanelWindow(QSizeF size)
    {
        window.resize(size.toSize());
        auto *column = new QVBoxLayout(&window);
        // Without margins the panel gets the whole window, the size that show() builds its layout
        // from.
        column->setContentsMargins(0, 0, 0, 0);
        // The window owns the panel as its Qt parent, so `view` is not deleted here.
        view = new View(&window);
        column->addWidget(view);
    }
    template<class Model> void show(const Model &model)
    {
        // The layout is worked out on each call, so a test may resize `window` and call show()
        // again.
        view->setContent(PosLayout(QSizeF(window.size())), model);
        window.show();
        testing_support::settle(&window);
    }
    QWidget *part(const QString &name) const { return view->template findChild<QWidget *>(name); }
    QString text(const QString &name) const
    {
        const QWidget *w = part(name);
        // The marker tells a missing part from one that is there with an empty name.
        return w ? w->accessibleName() : QStringLiteral("<absent>");
    }
    QList<QWidget *> parts(const QString &name) const
    {
        return view->template findChildren<QWidget *>(name);
    }
    QStringList texts(const QString &name) const
    {
        QStringList out;
        for (const QWidget *w : parts(name)) {
            out << w->accessibleName();
        }
        return out;
    }
    // Every visible part lies inside the panel.
    void expectNoOverflow() const
    {
        const QRect inside = view->rect();
        for (const QWidget *part : view->template findChildren<QWidget *>()) {
            // Judged relative to the panel, so parts hidden inside it are skipped whether or not
            // the window itself is on screen.
            if (!part->isVisibleTo(view)) {
                continue;
            }
            // Positions are relative to a part's own parent, hence the mapping: a part 20 wide at
            // x 10 in a box at x 300 spans 310 to 329 and spills out of a panel 320 wide. Clipping
            // is not considered, so a part scrolled out of view counts as spilling, and so does a
            // visible part of size 0 by 0.
            const QRect box(part->mapTo(view, QPoint(0, 0)), part->size());
            EXPECT_TRUE(inside.contains(box))
                << part->objectName().toStdString()
                << " spills out: " << part->accessibleName().toStdString();
        }
    }
    void saveShot(const char *folder, const char *name) const
    {
        const QString dir
            = QStringLiteral(POS_BINARY_DIR "/screenshots/") + QString::fromUtf8(folder);
        // QImage::save does not create folders, so the path has to exist first.
        QDir().mkpath(dir);
        const QImage shot = testing_support::settledPicture(view);
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(
            shot.save(QDir(dir).filePath(QString::fromUtf8(name) + QStringLiteral(".png"))));
    }

    QWidget window;
    View *view = nullptr;
};

// The tile with the given title among the built ones, or null.
inline PosMenuTileView *tileTitled(QWidget *root, const QString &title)
{
    for (auto *tile : root->findChildren<PosMenuTileView *>()) {
        // Titles must match exactly; if several tiles share one, the first found is returned.
        if (tile->tile().title == title) {
            return tile;
        }
    }
    return nullptr;
}

} // namespace menu_views_test

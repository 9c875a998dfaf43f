#pragma once

#include "shared/components/menu/models/menu_view_models.h"
#include "theme/pos_layout.h"

#include <QWidget>

class PosLazyList;

// The menu panel of the order-taking screen: the category rail with the brand card, and beside it
// the breadcrumbs, the title row, the grid of tiles and the footer. A pure view: the caller sets
// the content again on every change and decides what each reported tap means.
//
// The grid builds only the rows near the view, so a category of hundreds of products costs about
// a screenful of tiles.
class PosMenuView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kColumns = 4;

    explicit PosMenuView(QWidget *parent = nullptr);

    void setContent(const PosLayout &layout, const PosMenuGridModel &model);

    const PosLayout &posLayout() const { return m_layout; }
    // The grid of tiles; null while there are no tiles.
    PosLazyList *grid() const { return m_grid; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildRail();
    QWidget *buildContent();
    QWidget *buildFooter();

    PosLayout m_layout { QSizeF(1280, 800) };
    PosMenuGridModel m_model;
    QWidget *m_body = nullptr;
    PosLazyList *m_grid = nullptr;
};

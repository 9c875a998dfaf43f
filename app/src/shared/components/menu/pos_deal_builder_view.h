#pragma once

#include "shared/components/menu/models/deal_builder_view_model.h"
#include "theme/pos_layout.h"

#include <QWidget>

class PosLazyList;

// The panel that takes the menu grid's place while a deal is built: the deal's steps down a rail
// on the left (done, current, still to come) with "Cancel deal", and on the right the choices of
// the current step as menu tiles, with the crumbs, the step's title and a footer with the back
// button and the progress line. A pure view: it reports taps and keeps nothing.
class PosDealBuilderView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kColumns = 4;

    explicit PosDealBuilderView(QWidget *parent = nullptr);

    void setContent(const PosLayout &layout, const PosDealBuilderModel &model);

    // The grid of choices; null while there are none.
    PosLazyList *grid() const { return m_grid; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildRail();
    QWidget *buildContent();
    QWidget *buildFooter();

    PosLayout m_layout { QSizeF(1280, 800) };
    PosDealBuilderModel m_model;
    QWidget *m_body = nullptr;
    PosLazyList *m_grid = nullptr;
};

#pragma once

#include "shared/components/header_panel.h"

#include <QWidget>

// The order hub. So far only its frame and the order search of its header, whose text the order
// lists (which come with the order hub subsystem) will filter by.
class OrderHubPage : public QWidget
{
    Q_OBJECT

public:
    explicit OrderHubPage(HeaderPanelServices services, QWidget *parent = nullptr);

    HeaderPanel *header() const { return m_header; }
    // The order search's text as staff typed it.
    const QString &orderQuery() const { return m_orderQuery; }

signals:
    void orderQueryChanged(const QString &text);

private:
    HeaderPanel *m_header;
    QString m_orderQuery;
};

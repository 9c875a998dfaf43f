#pragma once

#include <QObject>

// The printed-receipt records.
class TrackReceiptsController : public QObject
{
    Q_OBJECT

public:
    TrackReceiptsController() = default;
    // Starts loading the stored records once.
    void onInit() { m_loadStarted = true; }
    bool loadStarted() const { return m_loadStarted; }

private:
    bool m_loadStarted = false;
};

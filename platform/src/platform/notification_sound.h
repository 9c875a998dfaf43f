#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// Short notification sounds (the new-order ding). The process-wide one plays through the audio
// output unless a test installed another.
class NotificationSound
{
public:
    virtual ~NotificationSound() = default;
    // Starts playing the sound file; false when it cannot be played. Never throws.
    virtual bool play(const QString &filePath) = 0;

    static NotificationSound &instance();
    static void install(NotificationSound *sound); // nullptr restores the audio output
};

// Keeps what it was asked to play.
class RecordingNotificationSound final : public NotificationSound
{
public:
    bool play(const QString &filePath) override
    {
        played.append(filePath);
        return true;
    }
    QStringList played;
};

} // namespace platform

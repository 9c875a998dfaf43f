#include "platform/notification_sound.h"

#include "platform/process_teardown.h"

#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

#include <memory>

namespace platform {
namespace {

// One player, made at first use and kept until the application quits: the audio output must be
// let go while Qt's multimedia is still there.
class AudioNotificationSound final : public NotificationSound
{
public:
    bool play(const QString &filePath) override
    {
        if (!QFileInfo::exists(filePath)) {
            return false;
        }
        if (!m_effect) {
            m_effect = std::make_unique<QSoundEffect>();
            releaseAtQuit([this] { m_effect.reset(); });
        }
        const QUrl source = QUrl::fromLocalFile(filePath);
        if (m_effect->source() != source) {
            m_effect->setSource(source);
        }
        m_effect->play();
        return true;
    }

private:
    std::unique_ptr<QSoundEffect> m_effect;
};

NotificationSound *g_installed = nullptr;

} // namespace

NotificationSound &NotificationSound::instance()
{
    if (g_installed) {
        return *g_installed;
    }
    static AudioNotificationSound audio;
    return audio;
}

void NotificationSound::install(NotificationSound *sound)
{
    g_installed = sound;
}

} // namespace platform

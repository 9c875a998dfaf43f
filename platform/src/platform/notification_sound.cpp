#include "platform/notification_sound.h"

#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

#include <memory>

namespace platform {
namespace {

// One player, made at first use and kept for the process.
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

#include "platform/app/sound_mixer.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace {

QString FindProgram(const TMixerProgram& p) {
    return QStandardPaths::findExecutable(QString::fromStdString(p.Program));
}

} // namespace

const std::vector<TMixerProgram>& MixerPrograms() {
    static const std::vector<TMixerProgram> programs = {
        {"pavucontrol", {"--tab=4"}},
        {"pwvucontrol", {}},
        {"gnome-control-center", {"sound"}},
        {"qasmixer", {}},
    };
    return programs;
}

bool SoundMixerFound(const std::vector<TMixerProgram>& programs) {
    for (const TMixerProgram& p : programs)
        if (!FindProgram(p).isEmpty())
            return true;
    return false;
}

bool StartSoundMixer(const std::vector<TMixerProgram>& programs) {
    for (const TMixerProgram& p : programs) {
        const QString path = FindProgram(p);
        if (path.isEmpty())
            continue;
        QStringList args;
        for (const std::string& a : p.Args)
            args << QString::fromStdString(a);
        return QProcess::startDetached(path, args);
    }
    return false;
}

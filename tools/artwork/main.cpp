// tc-artwork: draws the app's own pictures into the folder given as the only
// argument (default: the current folder). See README.md.
#include "Artwork.h"

#include <QDir>
#include <QGuiApplication>

int main(int argc, char **argv)
{
    // Only images are drawn, so no display is needed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(dir);
    artwork::drawCircleImages(dir);
    artwork::drawCircleActionImages(dir);
    artwork::drawCoreImages(dir);
    artwork::drawHomeImages(dir);
    artwork::drawLoginImages(dir);
    artwork::drawSessionImages(dir);
    artwork::drawAdministrationImages(dir);
    artwork::drawAssignmentImages(dir);
    artwork::drawChatImages(dir);
    artwork::drawRecorderImages(dir);
    artwork::drawAnswerImages(dir);
    artwork::drawMarkingImages(dir);
    artwork::drawHubImages(dir);
    artwork::drawComposerImages(dir);
    artwork::drawLibraryImages(dir);
    return 0;
}

/*
 * Loads the answer_images resource bundle into Qt's resource system on demand.
 */
#include "marking/ui/AnswerImages.h"

#include <QtGlobal>

static void initAnswerImages()
{
    Q_INIT_RESOURCE(answer_images);
}

void registerAnswerImages()
{
    initAnswerImages();
}

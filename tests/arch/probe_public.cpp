// Compiles: what the user interface may use.
#include "core/Texts.h"
#include "cut/CutJob.h"
#include "cut/CutPreview.h"
#include "playback/PlaybackSession.h"
#include "settings/SettingsKey.h"
#include "ui/QuorvaneMain.h"

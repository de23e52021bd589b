#pragma once
// The file operations that change the user's files and icons, gathered in one include: the safety
// gate, the runners of the desktop shell's scripts and of other tools, the Trash and delete, undo
// and icon positions, disk-image eject and remount, the history log and the self test. Records are
// in Korvel/core/FileOpsTypes.h. Operations that move files or icons return at once and call their
// completion on the main queue; the runners and the disk-image operations block their caller.
// Nothing here throws: failures come back as (index, reason) pairs and go to the history log.

#include "Korvel/core/FileOpsTypes.h"
#include "Korvel/fileops/DiskImages.h"
#include "Korvel/fileops/HistoryLog.h"
#include "Korvel/fileops/Positions.h"
#include "Korvel/fileops/Refusal.h"
#include "Korvel/fileops/Runners.h"
#include "Korvel/fileops/FileOpsCheck.h"
#include "Korvel/fileops/Trash.h"
#include "Korvel/fileops/Undo.h"

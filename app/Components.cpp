/*
 * Builds the default sets of objects the main window works with: one function makes the imaging
 * components, the other the dialogs and small services. Each object is held by a unique_ptr in the
 * returned struct, so whoever receives the struct owns them.
 */
#include "app/Components.h"

#include "imaging/core/bitmap/BmpFileAccess.h"
#include "imaging/core/camera/GstVideo.h"
#include "imaging/core/detection/BlobAnalyser.h"
#include "imaging/core/detection/SteadyClockCounter.h"
#include "imaging/core/detection/ThresholdBinarizer.h"
#include "imaging/core/image/MemoryImage.h"
#include "imaging/widgets/DisplayWidget.h"
#include "imaging/widgets/RegionEditor.h"

#include "dialogs/frmFileLoad.h"
#include "dialogs/frmFileSave.h"
#include "dialogs/frmSelectVideoConfFile.h"

#include <thread>

namespace qel {

Components Components::standard()
{
    Components set;
    set.QelDisplayEx1 = std::make_unique<DisplayWidget>();
    set.QelImageOrg = std::make_unique<MemoryImage>();
    set.QelImageBin = std::make_unique<MemoryImage>();
    set.QelVideo1 = std::make_unique<GstVideo>();
    set.QelFileAccess1 = std::make_unique<BmpFileAccess>();
    set.QelChangeImage1 = std::make_unique<ThresholdBinarizer>();
    set.QelBlob1 = std::make_unique<BlobAnalyser>();
    set.QelPerformanceCounter1 = std::make_unique<SteadyClockCounter>();
    set.QelROI1 = std::make_unique<RegionEditor>();
    // A factory instead of an object: each call makes a new collection with its own owner, so a
    // later measurement starts from an empty handle.
    set.newBlobResults = [] { return std::make_unique<QelBlobResults>(); };
    return set;
}

Surroundings Surroundings::standard()
{
    Surroundings s;
    // Replaces the SilentOperator the member starts with, so it has to come before the dialogs:
    // one built earlier would have been given the operator this assignment destroys.
    s.messages = std::make_unique<MessageBoxOperator>();
    // The dialogs talk through the same operator; it is declared before them, so it outlives
    // them.
    s.fileLoad = std::make_unique<frmFileLoad>(*s.messages);
    s.fileSave = std::make_unique<frmFileSave>(*s.messages);
    s.videoConf = std::make_unique<frmSelectVideoConfFile>(*s.messages);
    // Blocks the calling thread for the whole span.
    s.sleep = [](std::chrono::milliseconds span) { std::this_thread::sleep_for(span); };
    return s;
}

} // namespace qel

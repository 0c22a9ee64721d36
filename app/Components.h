#pragma once

#include "imaging/core/QelBlob.h"
#include "imaging/core/QelBlobResults.h"
#include "imaging/core/QelChangeImage.h"
#include "imaging/core/QelFileAccess.h"
#include "imaging/core/QelImage.h"
#include "imaging/core/QelPerformanceCounter.h"
#include "imaging/core/QelVideo.h"
#include "imaging/widgets/QelDisplayEx.h"
#include "imaging/widgets/QelROI.h"

#include "common/Operator.h"
#include "dialogs/PathDialogs.h"

#include <chrono>
#include <functional>
#include <memory>

namespace qel {

// The component set that frmMain hosts: the real one by default, recording fakes in tests.
struct Components {
    std::unique_ptr<QelDisplayEx> QelDisplayEx1; // handed to frmMain's Qt parenting
    std::unique_ptr<QelImage> QelImageOrg;
    std::unique_ptr<QelImage> QelImageBin;
    std::unique_ptr<QelVideo> QelVideo1;
    std::unique_ptr<QelFileAccess> QelFileAccess1;
    std::unique_ptr<QelChangeImage> QelChangeImage1;
    std::unique_ptr<QelBlob> QelBlob1;
    std::unique_ptr<QelPerformanceCounter> QelPerformanceCounter1;
    std::unique_ptr<QelROI> QelROI1;
    // Makes the result collection of one measurement.
    std::function<std::unique_ptr<QelBlobResults>()> newBlobResults;

    static Components standard();
};

// The dialogs and the few platform services the commands use. A null dialog stands for a
// dialog that is not there: the command steps that need it are left out. The operator is
// never null: unless one is given, no one is there to see the messages and they go nowhere
// (frmMain puts the silent one back in place of a null it is handed).
struct Surroundings {
    std::unique_ptr<Operator> messages = std::make_unique<SilentOperator>();
    std::unique_ptr<FileLoadDialog> fileLoad;
    std::unique_ptr<FileSaveDialog> fileSave;
    std::unique_ptr<VideoConfDialog> videoConf;
    std::function<void(std::chrono::milliseconds)> sleep;

    static Surroundings standard();
};

} // namespace qel

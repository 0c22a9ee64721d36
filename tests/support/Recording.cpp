#include "tests/support/Recording.h"

#include <sstream>
#include <stdexcept>

namespace qel::test {

// The call is recorded before the throw, so a failing call still appears in the log. An entry in
// failing matches either the whole text or the part before the parenthesis: "QelBlob1.Execute"
// fails that call for whatever image. A property such as "QelBlob1.MinArea=5" has no parenthesis
// and must be listed in full.
void CallLog::add(const std::string& call)
{
    calls.push_back(call);
    const auto paren = call.find('(');
    if (failing.count(call) || (paren != std::string::npos && failing.count(call.substr(0, paren))))
        throw std::runtime_error("failing on purpose: " + call);
}

// Searching backwards from position 0 can match only at the start of the text. The order of the
// calls is kept, and an empty prefix returns them all.
std::vector<std::string> CallLog::callsStartingWith(const std::string& prefix) const
{
    std::vector<std::string> found;
    for (const auto& call : calls)
        if (call.rfind(prefix, 0) == 0)
            found.push_back(call);
    return found;
}

// Gives text such as "rect 1 2 30 40". It becomes part of the logged calls, so a change of format
// changes what tests compare against and what they list in failing.
std::string describe(const QelRect& rect)
{
    std::ostringstream text;
    text << "rect " << rect.X1() << ' ' << rect.Y1() << ' ' << rect.X2() << ' ' << rect.Y2();
    return text.str();
}

std::string nameOf(const QelImage& image)
{
    // Casting the address gives null for another image class instead of throwing, and such an
    // image is logged simply as "image".
    if (const auto* recording = dynamic_cast<const RecordingImage*>(&image))
        return recording->name();
    return "image";
}

// --- image

RecordingImage::RecordingImage(CallLog& log, std::string name)
    : m_log(log)
    , m_name(std::move(name))
{
}

// Reads are logged as well as writes, told apart by the equals sign: "QelImageOrg.Width" is a
// read, "QelImageOrg.Width=640" a write.
std::int32_t RecordingImage::Width() const
{
    m_log.add(m_name + ".Width");
    return m_image.Width();
}

// Logging comes first, so a write made to fail leaves the old value in place.
void RecordingImage::Width(std::int32_t width)
{
    m_log.add(m_name + ".Width=" + std::to_string(width));
    m_image.Width(width);
}

std::int32_t RecordingImage::Height() const
{
    m_log.add(m_name + ".Height");
    return m_image.Height();
}

void RecordingImage::Height(std::int32_t height)
{
    m_log.add(m_name + ".Height=" + std::to_string(height));
    m_image.Height(height);
}

std::int32_t RecordingImage::BitsPerPixel() const
{
    m_log.add(m_name + ".BitsPerPixel");
    return m_image.BitsPerPixel();
}

void RecordingImage::BitsPerPixel(std::int32_t bitsPerPixel)
{
    m_log.add(m_name + ".BitsPerPixel=" + std::to_string(bitsPerPixel));
    m_image.BitsPerPixel(bitsPerPixel);
}

std::int32_t RecordingImage::ColorType() const
{
    m_log.add(m_name + ".ColorType");
    return m_image.ColorType();
}

void RecordingImage::ColorType(std::int32_t colorType)
{
    m_log.add(m_name + ".ColorType=" + std::to_string(colorType));
    m_image.ColorType(colorType);
}

void RecordingImage::CopyTo(QelImage& target) const
{
    m_log.add(m_name + ".CopyTo(" + nameOf(target) + ")");
    // The data goes into a local first and is then swapped in, so the target's former data is
    // released when the local ends.
    ImageData copy = m_image.data();
    target.data().swap(copy);
}

// --- display

RecordingDisplay::RecordingDisplay(CallLog& log)
    : m_log(log)
{
}

void RecordingDisplay::DrawColor(std::int32_t color)
{
    m_log.add("QelDisplayEx1.DrawColor=" + std::to_string(color));
}

void RecordingDisplay::Initialize()
{
    m_log.add("QelDisplayEx1.Initialize()");
}

void RecordingDisplay::SetImage(const QelImage& image)
{
    m_log.add("QelDisplayEx1.SetImage(" + nameOf(image) + ")");
    // Keeps the last image shown for the test to inspect; a call made to fail leaves the previous
    // one.
    shown = image.data();
}

void RecordingDisplay::DrawObject(std::int32_t reserved, const QelRect& rect)
{
    m_log.add("QelDisplayEx1.DrawObject(" + std::to_string(reserved) + ", " + describe(rect) + ")");
}

// Only the word "results" is logged, not the contents. An entry "QelDisplayEx1.DrawObject" in
// failing hits this overload and the rectangle one alike.
void RecordingDisplay::DrawObject(std::int32_t reserved, const QelBlobResults&)
{
    m_log.add("QelDisplayEx1.DrawObject(" + std::to_string(reserved) + ", results)");
}

void RecordingDisplay::ClearDrawings()
{
    m_log.add("QelDisplayEx1.ClearDrawings()");
}

// --- camera

void RecordingVideo::ConfigFile(const std::string& path)
{
    m_log.add("QelVideo1.ConfigFile=" + path);
}

void RecordingVideo::Open()
{
    m_log.add("QelVideo1.Open()");
}

void RecordingVideo::Close()
{
    m_log.add("QelVideo1.Close()");
}

void RecordingVideo::PrepareImage(QelImage& image)
{
    m_log.add("QelVideo1.PrepareImage(" + nameOf(image) + ")");
}

void RecordingVideo::Grab(QelImage& image)
{
    m_log.add("QelVideo1.Grab(" + nameOf(image) + ")");
    // The hook lets a test supply a picture. It is optional, and calling an empty std::function
    // would throw, hence the check; without a hook the image stays as it was.
    if (onGrab)
        onGrab(image);
}

// Each call uses up one scripted code, and 0 follows once they run out: codes 0 and 7 give 0, 7,
// 0, 0 and so on.
void RecordingVideo::GetLastError(std::int32_t& code)
{
    m_log.add("QelVideo1.GetLastError()");
    code = 0;
    if (!errorCodes.empty()) {
        code = errorCodes.front();
        errorCodes.pop_front();
    }
    // The reasons advance in step with the calls, even when no code is left. lastReason()
    // therefore gives the front reason before this call and the next one after it.
    if (!reasons.empty())
        reasons.pop_front();
}

const std::string& RecordingVideo::lastReason() const
{
    // The function returns a reference, so the empty answer needs a string that outlives the call.
    // A reference to a scripted reason holds only until GetLastError removes it.
    static const std::string none;
    return reasons.empty() ? none : reasons.front();
}

// --- file access

void RecordingFileAccess::FilePath(const std::string& value)
{
    m_log.add("QelFileAccess1.FilePath=" + value);
    path = value;
}

void RecordingFileAccess::SaveImage(const QelImage& image)
{
    m_log.add("QelFileAccess1.SaveImage(" + nameOf(image) + ")");
}

void RecordingFileAccess::LoadImage(QelImage& image)
{
    m_log.add("QelFileAccess1.LoadImage(" + nameOf(image) + ")");
    if (onLoad)
        onLoad(image);
}

// The same code is returned on every call, unlike the camera, which works through a queue.
void RecordingFileAccess::GetLastError(std::int32_t& code)
{
    m_log.add("QelFileAccess1.GetLastError()");
    code = errorCode;
}

// --- binarizer

void RecordingChangeImage::Binarize(
    const QelImage& source, QelImage& destination, std::int32_t threshold)
{
    m_log.add("QelChangeImage1.Binarize(" + nameOf(source) + ", " + nameOf(destination) + ", "
        + std::to_string(threshold) + ")");
    // No thresholding takes place: the destination gets a new one-bit image of the source's size,
    // and the threshold appears only in the log. The size is read before the swap, so source and
    // destination may be the same image.
    ImageData binary(source.data().width(), source.data().height(), 1, 0);
    destination.data().swap(binary);
}

// --- blob analyser

void RecordingBlob::WindowTouch(std::int32_t value)
{
    m_log.add("QelBlob1.WindowTouch=" + std::to_string(value));
}

void RecordingBlob::ObjectColor(std::int32_t value)
{
    m_log.add("QelBlob1.ObjectColor=" + std::to_string(value));
}

void RecordingBlob::Arrange(std::int32_t value)
{
    m_log.add("QelBlob1.Arrange=" + std::to_string(value));
}

// The limits are only logged. GetResults does not filter by them, so a test lists just the areas
// it wants back.
void RecordingBlob::MinArea(std::int32_t value)
{
    m_log.add("QelBlob1.MinArea=" + std::to_string(value));
}

void RecordingBlob::MaxArea(std::int32_t value)
{
    m_log.add("QelBlob1.MaxArea=" + std::to_string(value));
}

void RecordingBlob::SetWindow(const QelRect& rect)
{
    m_log.add("QelBlob1.SetWindow(" + describe(rect) + ")");
}

void RecordingBlob::Execute(QelImage& image, std::int32_t& countOut)
{
    m_log.add("QelBlob1.Execute(" + nameOf(image) + ")");
    // A count of zero or more overrides the number of areas; a negative one means use the list.
    // With three areas, -1 reports 3, while 5 reports 5 although GetResults still delivers three.
    countOut = count >= 0 ? count : std::int32_t(areas.size());
}

void RecordingBlob::GetLastError(std::int32_t& code)
{
    m_log.add("QelBlob1.GetLastError()");
    code = errorCode;
}

void RecordingBlob::GetResults(std::int32_t reserved, QelBlobResults& results)
{
    m_log.add("QelBlob1.GetResults(" + std::to_string(reserved) + ")");
    // A fresh store is built for each request, so later changes to areas do not reach results
    // already handed out. Only the area is filled in; the other fields keep their defaults.
    auto store = std::make_shared<BlobResultStore>();
    for (double area : areas) {
        BlobResult result;
        result.area = area;
        store->results.push_back(result);
    }
    results.assign(std::move(store));
}

// --- counter

void RecordingCounter::Start()
{
    m_log.add("QelPerformanceCounter1.Start()");
}

void RecordingCounter::GetTime(double& value)
{
    m_log.add("QelPerformanceCounter1.GetTime()");
    // No time is measured, so texts built from the duration are repeatable.
    value = elapsed;
}

// --- region editor

void RecordingROI::EditMode(bool value)
{
    m_log.add(std::string("QelROI1.EditMode=") + (value ? "true" : "false"));
}

std::int32_t RecordingROI::RegionState() const
{
    m_log.add("QelROI1.RegionState");
    // This value is fixed by the test and does not react to EditMode or Edit.
    return regionState;
}

void RecordingROI::Edit(const QelImage& image, std::int32_t& result)
{
    m_log.add("QelROI1.Edit(" + nameOf(image) + ")");
    result = editResult;
}

// The rectangle goes into received, while GetRect answers from rect. Keeping them apart lets a
// test check what was passed in without changing what is read back.
void RecordingROI::SetRect(const QelRect& value)
{
    m_log.add("QelROI1.SetRect(" + describe(value) + ")");
    received = value;
}

void RecordingROI::GetRect(QelRect& value) const
{
    m_log.add("QelROI1.GetRect()");
    value = rect;
}

// --- operator and dialogs

void RecordingOperator::message(const QString& prompt, MessageIcon icon, const QString& title)
{
    // Forwards to the full overload, so one message is stored and logged exactly once whichever
    // form is called.
    message(prompt, icon, title, QString());
}

void RecordingOperator::message(
    const QString& prompt, MessageIcon icon, const QString& title, const QString& informativeText)
{
    // Stored before logging, so a message made to fail can still be inspected.
    messages.push_back({prompt, icon, title, informativeText});
    // The fields are separated by bars, as in "message(Saved|none|Title)". The informative text
    // adds a fourth field only when it is not empty, and an icon other than Exclamation is written
    // as "none".
    m_log.add("message(" + prompt.toStdString() + "|"
        + (icon == MessageIcon::Exclamation ? "exclamation" : "none") + "|" + title.toStdString()
        + (informativeText.isEmpty() ? "" : "|" + informativeText.toStdString()) + ")");
}

void RecordingFileLoadDialog::strPattern(const QString& pattern)
{
    m_log.add("frmFileLoad.strPattern=" + pattern.toStdString());
}

// Returns at once without an event loop; the operator's choice is whatever result already holds.
void RecordingFileLoadDialog::showModal()
{
    m_log.add("frmFileLoad.showModal()");
}

QString RecordingFileLoadDialog::strFilePath() const
{
    m_log.add("frmFileLoad.strFilePath");
    return result;
}

void RecordingFileSaveDialog::strPattern(const QString& pattern)
{
    m_log.add("frmFileSave.strPattern=" + pattern.toStdString());
}

void RecordingFileSaveDialog::strDefaultExtension(const QString& extension)
{
    m_log.add("frmFileSave.strDefaultExtension=" + extension.toStdString());
}

void RecordingFileSaveDialog::showModal()
{
    m_log.add("frmFileSave.showModal()");
}

QString RecordingFileSaveDialog::strFilePath() const
{
    m_log.add("frmFileSave.strFilePath");
    return result;
}

void RecordingVideoConfDialog::showModal()
{
    m_log.add("frmSelectVideoConfFile.showModal()");
}

QString RecordingVideoConfDialog::strVideoConfFilePath() const
{
    m_log.add("frmSelectVideoConfFile.strVideoConfFilePath");
    return result;
}

void RecordingVideoConfDialog::strVideoConfFilePath(const QString& path)
{
    m_log.add("frmSelectVideoConfFile.strVideoConfFilePath=" + path.toStdString());
    // Setting the path replaces the scripted answer, so a later read returns the path set here.
    result = path;
}

// --- result collection

ScriptedResults::ScriptedResults(CallLog& log)
    : m_log(log)
{
    // Written to the list directly and not through add(), so creating a collection cannot be made
    // to fail.
    m_log.calls.push_back("QelBlobResults.new");
}

ScriptedResults::~ScriptedResults()
{
    // Bypasses add() because an exception leaving a destructor would end the program.
    m_log.calls.push_back("QelBlobResults.release");
}

std::int32_t ScriptedResults::Count() const
{
    // Neither this call nor Item() is logged; they only throw when told to and otherwise answer
    // from the base class.
    if (countFails)
        throw std::runtime_error("Count fails on purpose");
    return QelBlobResults::Count();
}

const BlobResult& ScriptedResults::Item(std::int32_t index) const
{
    if (failingItems.count(index))
        throw std::runtime_error("Item fails on purpose");
    return QelBlobResults::Item(index);
}

// --- the workstation

RecordingWorkstation::RecordingWorkstation()
    : RecordingWorkstation(Options {})
{
}

RecordingWorkstation::RecordingWorkstation(Options options)
{
    Components components;
    auto displayOwned = std::make_unique<RecordingDisplay>(log);
    // The plain pointer must be taken before the move, which leaves displayOwned empty.
    display = displayOwned.get();
    components.QelDisplayEx1 = std::move(displayOwned);
    auto make = [](auto*& pointer, auto owned) {
        pointer = owned.get();
        return owned;
    };
    components.QelImageOrg = make(imageOrg, std::make_unique<RecordingImage>(log, "QelImageOrg"));
    components.QelImageBin = make(imageBin, std::make_unique<RecordingImage>(log, "QelImageBin"));
    components.QelVideo1 = make(video, std::make_unique<RecordingVideo>(log));
    components.QelFileAccess1 = make(fileAccess, std::make_unique<RecordingFileAccess>(log));
    components.QelChangeImage1 = make(changeImage, std::make_unique<RecordingChangeImage>(log));
    components.QelBlob1 = make(blob, std::make_unique<RecordingBlob>(log));
    components.QelPerformanceCounter1 = make(counter, std::make_unique<RecordingCounter>(log));
    components.QelROI1 = make(roi, std::make_unique<RecordingROI>(log));
    // Runs each time a collection is asked for and reads the failure settings at that moment, so a
    // test can set them after construction. It captures this, so the workstation must stay at its
    // address.
    components.newBlobResults = [this] {
        auto results = std::make_unique<ScriptedResults>(log);
        results->countFails = resultsCountFails;
        results->failingItems = failingResultItems;
        return results;
    };

    Surroundings surroundings;
    // Without this option the surroundings keep their default for messages and no recording
    // operator is created, so messages must not be used then. The video dialog below works the
    // same way.
    if (options.withOperator)
        surroundings.messages = make(messages, std::make_unique<RecordingOperator>(log));
    surroundings.fileLoad = make(fileLoad, std::make_unique<RecordingFileLoadDialog>(log));
    surroundings.fileSave = make(fileSave, std::make_unique<RecordingFileSaveDialog>(log));
    if (options.withVideoDialog)
        surroundings.videoConf = make(videoConf, std::make_unique<RecordingVideoConfDialog>(log));
    // Logs the requested milliseconds without waiting, so tests of timed sequences run at full
    // speed.
    surroundings.sleep = [this](std::chrono::milliseconds span) {
        log.add("sleep(" + std::to_string(span.count()) + ")");
    };

    window = std::make_unique<frmMain>(std::move(components), std::move(surroundings));
}

RecordingWorkstation::~RecordingWorkstation()
{
    window.reset(); // the stand-ins log into `log`, which must outlive them
}

void RecordingWorkstation::loadAndClearLog()
{
    // The constructor does not load the form, so a test can look at the startup calls by running
    // Form_Load itself. Only the recorded calls are cleared afterwards; entries in failing stay
    // active and already apply during the load.
    window->Form_Load();
    log.calls.clear();
}

} // namespace qel::test

#pragma once

// Recording stand-ins for every component, dialog and service that frmMain hosts. Each call
// is written to one shared CallLog in the order the commands make them, so a test can compare
// the whole sequence with the one the workstation must follow. A call can be made to fail
// (throw) by naming it in CallLog::failing, and each stand-in answers with values a test sets.
//
// Call texts: a property read "QelImageOrg.BitsPerPixel", a write "QelBlob1.MinArea=5", a
// method "QelBlob1.Execute(QelImageBin)", a message "message(prompt|exclamation|Error)" (with
// an informative text "message(prompt|exclamation|Error|text)").

#include "app/frmMain.h"
#include "imaging/core/image/MemoryImage.h"

#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qel::test {

class CallLog {
public:
    // Records a call; throws std::runtime_error when the call is to fail. A call fails when
    // `failing` holds its whole text or its text up to the first "(".
    void add(const std::string& call);

    std::vector<std::string> calls;
    std::set<std::string> failing;

    // The calls that begin with a prefix, in order.
    std::vector<std::string> callsStartingWith(const std::string& prefix) const;
};

std::string describe(const QelRect& rect); // "rect -1 -1 -1 -1"
std::string nameOf(const QelImage& image); // the recording image's name, else "image"

class RecordingImage final : public QelImage {
public:
    RecordingImage(CallLog& log, std::string name);

    std::int32_t Width() const override;
    void Width(std::int32_t width) override;
    std::int32_t Height() const override;
    void Height(std::int32_t height) override;
    std::int32_t BitsPerPixel() const override;
    void BitsPerPixel(std::int32_t bitsPerPixel) override;
    std::int32_t ColorType() const override;
    void ColorType(std::int32_t colorType) override;
    void CopyTo(QelImage& target) const override;
    ImageData& data() override { return m_image.data(); }
    const ImageData& data() const override { return m_image.data(); }

    const std::string& name() const { return m_name; }

private:
    CallLog& m_log;
    std::string m_name;
    MemoryImage m_image;
};

class RecordingDisplay final : public QWidget, public QelDisplayEx {
    Q_OBJECT
public:
    explicit RecordingDisplay(CallLog& log);

    QWidget* widget() override { return this; }
    void DrawColor(std::int32_t color) override;
    void Initialize() override;
    void SetImage(const QelImage& image) override;
    void DrawObject(std::int32_t reserved, const QelRect& rect) override;
    void DrawObject(std::int32_t reserved, const QelBlobResults& results) override;
    void ClearDrawings() override;

    ImageData shown; // a copy of the image last given to SetImage

private:
    CallLog& m_log;
};

class RecordingVideo final : public QelVideo {
public:
    explicit RecordingVideo(CallLog& log)
        : m_log(log)
    {
    }
    void ConfigFile(const std::string& path) override;
    void Open() override;
    void Close() override;
    void PrepareImage(QelImage& image) override;
    void Grab(QelImage& image) override;
    void GetLastError(std::int32_t& code) override;
    // The front of `reasons`, which GetLastError then drops with its code; not logged, since
    // it is no call the camera's contract orders.
    const std::string& lastReason() const override;

    std::deque<std::int32_t> errorCodes; // answers of GetLastError in turn, then 0
    std::deque<std::string> reasons; // the reasons behind those answers
    std::function<void(QelImage&)> onGrab; // fills the image, when set

private:
    CallLog& m_log;
};

class RecordingFileAccess final : public QelFileAccess {
public:
    explicit RecordingFileAccess(CallLog& log)
        : m_log(log)
    {
    }
    void FilePath(const std::string& path) override;
    void SaveImage(const QelImage& image) override;
    void LoadImage(QelImage& image) override;
    void GetLastError(std::int32_t& code) override;

    std::int32_t errorCode = 0;
    std::function<void(QelImage&)> onLoad; // what the load puts into the image, when set
    std::string path;

private:
    CallLog& m_log;
};

class RecordingChangeImage final : public QelChangeImage {
public:
    explicit RecordingChangeImage(CallLog& log)
        : m_log(log)
    {
    }
    // Makes the destination a black two-level image of the source's size.
    void Binarize(const QelImage& source, QelImage& destination, std::int32_t threshold) override;

private:
    CallLog& m_log;
};

class RecordingBlob final : public QelBlob {
public:
    explicit RecordingBlob(CallLog& log)
        : m_log(log)
    {
    }
    void WindowTouch(std::int32_t value) override;
    void ObjectColor(std::int32_t value) override;
    void Arrange(std::int32_t value) override;
    void MinArea(std::int32_t value) override;
    void MaxArea(std::int32_t value) override;
    void SetWindow(const QelRect& rect) override;
    void Execute(QelImage& image, std::int32_t& count) override;
    void GetLastError(std::int32_t& code) override;
    void GetResults(std::int32_t reserved, QelBlobResults& results) override;

    std::vector<double> areas; // the particles GetResults hands out
    std::int32_t count = -1; // what Execute reports; -1: the number of areas
    std::int32_t errorCode = 0;

private:
    CallLog& m_log;
};

class RecordingCounter final : public QelPerformanceCounter {
public:
    explicit RecordingCounter(CallLog& log)
        : m_log(log)
    {
    }
    void Start() override;
    void GetTime(double& elapsed) override;

    double elapsed = 12.345;

private:
    CallLog& m_log;
};

class RecordingROI final : public QelROI {
public:
    explicit RecordingROI(CallLog& log)
        : m_log(log)
    {
    }
    void setOwnerWindow(QWidget* owner) override { this->owner = owner; }
    void EditMode(bool value) override;
    std::int32_t RegionState() const override;
    void Edit(const QelImage& image, std::int32_t& result) override;
    void SetRect(const QelRect& rect) override;
    void GetRect(QelRect& rect) const override;

    QWidget* owner = nullptr;
    std::int32_t editResult = 1;
    std::int32_t regionState = 1;
    QelRect rect; // what GetRect writes
    QelRect received; // what SetRect passed

private:
    CallLog& m_log;
};

struct Message {
    QString prompt;
    MessageIcon icon;
    QString title;
    QString informativeText;
};

class RecordingOperator final : public Operator {
public:
    explicit RecordingOperator(CallLog& log)
        : m_log(log)
    {
    }
    void message(const QString& prompt, MessageIcon icon, const QString& title) override;
    void message(const QString& prompt, MessageIcon icon, const QString& title,
        const QString& informativeText) override;

    std::vector<Message> messages;

private:
    CallLog& m_log;
};

class RecordingFileLoadDialog final : public FileLoadDialog {
public:
    explicit RecordingFileLoadDialog(CallLog& log)
        : m_log(log)
    {
    }
    void strPattern(const QString& pattern) override;
    void showModal() override;
    QString strFilePath() const override;

    QString result; // what strFilePath gives after showModal

private:
    CallLog& m_log;
};

class RecordingFileSaveDialog final : public FileSaveDialog {
public:
    explicit RecordingFileSaveDialog(CallLog& log)
        : m_log(log)
    {
    }
    void strPattern(const QString& pattern) override;
    void strDefaultExtension(const QString& extension) override;
    void showModal() override;
    QString strFilePath() const override;

    QString result;

private:
    CallLog& m_log;
};

class RecordingVideoConfDialog final : public VideoConfDialog {
public:
    explicit RecordingVideoConfDialog(CallLog& log)
        : m_log(log)
    {
    }
    void showModal() override;
    QString strVideoConfFilePath() const override;
    void strVideoConfFilePath(const QString& path) override;

    QString result;

private:
    CallLog& m_log;
};

// A result collection whose reads can fail, as the measurement must survive. Its creation
// and release are logged ("QelBlobResults.new", "QelBlobResults.release").
class ScriptedResults final : public QelBlobResults {
public:
    explicit ScriptedResults(CallLog& log);
    ~ScriptedResults() override;
    std::int32_t Count() const override;
    const BlobResult& Item(std::int32_t index) const override;

    bool countFails = false;
    std::set<std::int32_t> failingItems;

private:
    CallLog& m_log;
};

// frmMain with a recording stand-in for everything it hosts. The stand-ins stay owned by the
// window; the pointers here are for the test to set answers and inspect.
struct RecordingWorkstation {
    struct Options {
        bool withVideoDialog = true; // false: as if the video dialog were not there
        bool withOperator = true; // false: the surroundings' own operator, who sees nothing
    };

    RecordingWorkstation();
    explicit RecordingWorkstation(Options options);
    ~RecordingWorkstation();

    CallLog log;
    RecordingDisplay* display = nullptr;
    RecordingImage* imageOrg = nullptr;
    RecordingImage* imageBin = nullptr;
    RecordingVideo* video = nullptr;
    RecordingFileAccess* fileAccess = nullptr;
    RecordingChangeImage* changeImage = nullptr;
    RecordingBlob* blob = nullptr;
    RecordingCounter* counter = nullptr;
    RecordingROI* roi = nullptr;
    RecordingOperator* messages = nullptr;
    RecordingFileLoadDialog* fileLoad = nullptr;
    RecordingFileSaveDialog* fileSave = nullptr;
    RecordingVideoConfDialog* videoConf = nullptr;
    bool resultsCountFails = false;
    std::set<std::int32_t> failingResultItems;
    std::unique_ptr<frmMain> window;

    // Runs the start-up sequence, then forgets its calls so a test sees only its own.
    void loadAndClearLog();
};

} // namespace qel::test

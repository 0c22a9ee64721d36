#pragma once

// Runs the built qelmeasure as a process with its arguments as raw bytes (so that a name that
// is not UTF-8 reaches it unchanged), a chosen locale, an optional file as standard output and
// an optional step in the child before it starts (a resource limit, another user); and the
// image of known particles that the qelmeasure tests measure.

#include "tests/support/ParticleImage.h"
#include "tests/support/Unprivileged.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qel::test {

struct Outcome {
    int status = -1; // the exit status, -1 when the process did not exit by itself
    QByteArray out;
    QByteArray err;
};

struct Invocation {
    std::vector<std::string> arguments;
    std::vector<std::string> locale {"LC_ALL=C"}; // set after the locale variables are cleared
    std::string standardOutput; // a file to open as standard output; empty: captured
    std::function<void()> inChild; // runs in the child just before qelmeasure starts
    std::string program = QELMEASURE_PATH; // what runs: qelmeasure, or a shell that runs it
};

inline QByteArray readAllOf(int fd)
{
    QByteArray bytes;
    ::lseek(fd, 0, SEEK_SET);
    char buffer[65536];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, got);
    ::close(fd);
    return bytes;
}

inline Outcome runQelmeasure(const Invocation& invocation)
{
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) {
        const std::string setting = *variable;
        const std::string name = setting.substr(0, setting.find('='));
        if (name != "LC_ALL" && name != "LC_NUMERIC" && name != "LANG" && name != "LC_MESSAGES")
            environment.push_back(setting);
    }
    environment.insert(environment.end(), invocation.locale.begin(), invocation.locale.end());
    std::vector<std::string> arguments {invocation.program};
    arguments.insert(arguments.end(), invocation.arguments.begin(), invocation.arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& setting : environment)
        envp.push_back(setting.data());
    envp.push_back(nullptr);

    // Opened before the child may drop its privileges: an unprivileged child could not reach a
    // program inside a checkout that only its owner may enter.
    const int program = ::open(argv[0], O_PATH | O_CLOEXEC);
    const int out = ::memfd_create("qelmeasure-out", MFD_CLOEXEC);
    const int err = ::memfd_create("qelmeasure-err", MFD_CLOEXEC);
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(60); // kept across exec: a hanging run is killed
        int target = out;
        if (!invocation.standardOutput.empty())
            target = ::open(invocation.standardOutput.c_str(), O_WRONLY | O_CLOEXEC);
        if (target < 0 || ::dup2(target, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0)
            ::_exit(127);
        if (invocation.inChild)
            invocation.inChild();
        ::fexecve(program, argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(program);
    int status = 0;
    Outcome outcome;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
        outcome.status = WEXITSTATUS(status);
    outcome.out = readAllOf(out);
    outcome.err = readAllOf(err);
    return outcome;
}

inline Outcome runWith(std::vector<std::string> arguments)
{
    Invocation invocation;
    invocation.arguments = std::move(arguments);
    return runQelmeasure(invocation);
}

// The bytes of a name as the system takes it.
inline std::string bytesOf(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}

inline Outcome run(const QStringList& arguments,
    const QStringList& locale = {QStringLiteral("LC_ALL=C")}, const QString& outputFile = {})
{
    Invocation invocation;
    invocation.arguments.clear();
    for (const QString& argument : arguments)
        invocation.arguments.push_back(bytesOf(argument));
    invocation.locale.clear();
    for (const QString& setting : locale)
        invocation.locale.push_back(setting.toStdString());
    invocation.standardOutput = bytesOf(outputFile);
    return runQelmeasure(invocation);
}

// For a child that must run as an unprivileged user when the tests run as root.
inline void becomeNobody()
{
    if (!becomeUnprivileged())
        ::_exit(126);
}

// 4 and 301 lie outside the default area filter; 300 passes it but no class holds it. The
// grid puts them in one row, each at the top left of a 24-pixel cell: left edges 2, 26, 50,
// 74, 98, 122, 146, 170, top edge 2; widths 2, 3, 5, 5, 13, 18, 18, 18; bottom rows 3, 3, 5,
// 5, 13, 18, 18, 18.
inline const std::vector<int> knownAreas {4, 5, 19, 20, 150, 299, 300, 301};
inline constexpr int imageWidth = 200;
inline constexpr int imageHeight = 60;

inline QImage greyPicture(const ImageData& grey)
{
    QImage picture(grey.width(), grey.height(), QImage::Format_Indexed8);
    QList<QRgb> ramp;
    for (int level = 0; level < 256; ++level)
        ramp.push_back(qRgb(level, level, level));
    picture.setColorTable(ramp);
    for (int y = 0; y < grey.height(); ++y)
        std::copy(grey.row(y), grey.row(y) + grey.width(), picture.scanLine(y));
    return picture;
}

class QelMeasureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        particles = particlesOnGrid(imageWidth, 24, knownAreas);
        grey = greyImageWith(imageWidth, imageHeight, particles);
        greyFile = folder.filePath(QStringLiteral("particles.bmp"));
        ASSERT_TRUE(greyPicture(grey).save(greyFile, "BMP"));
    }

    QString file(const QString& name) const { return folder.filePath(name); }

    QTemporaryDir folder;
    std::vector<DrawnParticle> particles;
    ImageData grey;
    QString greyFile;
};

} // namespace qel::test

// Starts the real executable in a prepared program directory, as a user would.

#include "support/sandbox.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

// A program directory with the executable, the board library and a board description.
class ProgramDir {
public:
    explicit ProgramDir(int serviceVersion = 0xB3)
    {
        m_box.copyFromProgramDir("bootcrest");
        QFile(QString::fromStdString(m_box.path("bootcrest")))
            .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_box.writeBoard(serviceVersion, 1, 6);
        m_box.mkdir("run");
        QFile(QString::fromStdString(m_box.path("run")))
            .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Starts the program with every message box answered and logged on standard error.
    void start(QProcess& p) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("BOOTCREST_AUTO_ANSWER"), QStringLiteral("ok"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"),
                   QStringLiteral("bootcrest.messagebox.info=true;bootcrest.app.info=true"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(m_box.path("run")));
        env.insert(QStringLiteral("BOOTCREST_RUN_DIR"), QString::fromStdString(m_box.path("run")));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start(QString::fromStdString(m_box.path("bootcrest")), {});
    }

    const Sandbox& box() const { return m_box; }

private:
    Sandbox m_box;
};

// Reads standard error until `text` shows up or the program ends.
bool WaitForOutput(QProcess& p, const QString& text, QString* seen)
{
    p.setReadChannel(QProcess::StandardError);
    while (!seen->contains(text)) {
        if (!p.waitForReadyRead(30000))
            return false;
        *seen += QString::fromUtf8(p.readAllStandardError());
    }
    return true;
}

} // namespace

TEST(Smoke, UnsupportedBoardShowsBothBoxesAndEndsWithFailure)
{
    ProgramDir dir(159);
    QProcess p;
    dir.start(p);
    ASSERT_TRUE(p.waitForFinished(30000));
    QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_NE(p.exitCode(), 0);
    int first = err.indexOf(QStringLiteral("Boardsense: Boardsense Version not support"));
    int second = err.indexOf(QStringLiteral("Bootcrest: Bootcrest can not support your mainboard!"));
    EXPECT_GE(first, 0) << err.toStdString();
    EXPECT_GT(second, first) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("main window shown")));
    EXPECT_FALSE(dir.box().exists("Bootcrest.INI"));
}

TEST(Smoke, ComesUpKeepsASecondCopyOutAndGoesDownCleanly)
{
    ProgramDir dir;
    QProcess first;
    dir.start(first);
    QString err;
    ASSERT_TRUE(WaitForOutput(first, QStringLiteral("main window shown"), &err))
        << err.toStdString();

    QProcess second;
    dir.start(second);
    ASSERT_TRUE(second.waitForFinished(30000));
    // A second start is no failure: it says where the program is and ends well.
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.readAllStandardOutput(),
              QByteArray("Bootcrest is already running; its window was brought to the front.\n"));
    EXPECT_EQ(second.readAllStandardError(), QByteArray());
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate(); // SIGTERM: closes the window the orderly way
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
}

// The standalone application: the framework's own standalone application, with its settings
// file checked before the framework reads it (see SettingsFile), and SIGINT, SIGTERM and
// SIGHUP treated as a request to quit that stores the state first, as the close button does.
// Everything else, the file's place and layout included, is as the framework's default
// application has it.
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "processor/SettingsFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// Ctrl-C, a kill or the end of a session: the handler only writes a byte into a pipe (the one
// thing it may safely do); the message loop watches the pipe's other end and asks the
// application to quit, which saves the state on the message thread. The handlers reset
// themselves, so a second signal during a quit that hangs ends the process the usual way.
class QuitSignals
{
public:
    template <typename Callback>
    explicit QuitSignals (Callback onSignal)
    {
        if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
            return;

        writeEnd.store (fds[1]);
        juce::LinuxEventLoop::registerFdCallback (fds[0],
                                                  [this, onSignal] (int fd)
                                                  {
                                                      char drained[16];
                                                      while (::read (fd, drained, sizeof (drained)) > 0)
                                                      {
                                                      }
                                                      onSignal();
                                                  });

        struct sigaction action
        {
        };
        action.sa_handler = handle;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        for (int signal : { SIGINT, SIGTERM, SIGHUP })
            ::sigaction (signal, &action, nullptr);
    }

    ~QuitSignals()
    {
        if (fds[0] < 0)
            return;

        for (int signal : { SIGINT, SIGTERM, SIGHUP })
            std::signal (signal, SIG_DFL);
        writeEnd.store (-1);
        juce::LinuxEventLoop::unregisterFdCallback (fds[0]);
        ::close (fds[0]);
        ::close (fds[1]);
    }

private:
    static void handle (int)
    {
        const int savedErrno = errno;
        if (const int fd = writeEnd.load(); fd >= 0)
        {
            const char byte = 1;
            [[maybe_unused]] const auto written = ::write (fd, &byte, 1);
        }
        errno = savedErrno;
    }

    static inline std::atomic<int> writeEnd { -1 };
    static_assert (std::atomic<int>::is_always_lock_free);
    int fds[2] { -1, -1 };

    JUCE_DECLARE_NON_COPYABLE (QuitSignals)
};

// On the first start (no audio setup stored yet) the framework opens the first device type
// that has devices, so ALSA wins over a running JACK server whenever there is a sound card.
// A JACK server that answers is what the user runs on purpose: it is taken instead. The
// framework's JACK scan opens a client without starting a server, so nothing is started here.
void preferJackWhenReachable (juce::AudioDeviceManager& devices)
{
    for (auto* type : devices.getAvailableDeviceTypes())
    {
        if (type->getTypeName() != "JACK")
            continue;

        type->scanForDevices();
        if (! type->getDeviceNames (false).isEmpty() && devices.getCurrentAudioDeviceType() != "JACK")
            devices.setCurrentAudioDeviceType ("JACK", true);
        return;
    }
}

class GloamweaverStandaloneApp : public juce::JUCEApplication
{
public:
    GloamweaverStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.folderName = "~/.config";

        SettingsFile::setAsideIfUnreadable (options.getDefaultFile());
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        auto* settings = appProperties.getUserSettings();

        // Decoded by the window as it opens; a value that cannot be decoded would end the
        // application there, at every start. An empty value replaces it: the user settings
        // fall back on the common ones, the same file loaded a second time, which must stay
        // untouched or it would be saved over the user's at the quit.
        if (settings != nullptr && SettingsFile::isImpossibleStoredBlob (settings->getValue ("filterState")))
            settings->setValue ("filterState", juce::String());

        const bool firstStart = settings == nullptr || settings->getXmlValue ("audioSetup") == nullptr;

        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId), settings, false);

        if (firstStart)
            preferJackWhenReachable (mainWindow->getDeviceManager());

        mainWindow->setVisible (true);

        quitSignals = std::make_unique<QuitSignals> ([this] { systemRequestedQuit(); });
    }

    void shutdown() override
    {
        quitSignals = nullptr;
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100,
                                         []
                                         {
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit();
                                         });
        }
        else
        {
            quit();
        }
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    std::unique_ptr<QuitSignals> quitSignals;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new GloamweaverStandaloneApp();
}

// The standalone application: the framework's own application class for a plug-in, with one
// step before it reads its settings file. A settings file that the framework's reader cannot
// take safely (nested beyond reason, declaring entities, too big) is moved aside, so that the
// application starts with its defaults instead of ending before its window opens.
#include "processor/SettingsFile.h"

#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>
#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>
#include <juce_audio_plugin_client/utility/juce_IncludeSystemHeaders.h>
#include <juce_core/system/juce_TargetPlatform.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <iostream>

namespace
{
// Owns the settings and the window and takes them through the framework's calls: initialise()
// checks the settings file and opens the window, systemRequestedQuit() stores the plug-in's state
// and quits once no dialog is open, and shutdown() closes the window and then saves the settings.
class SchluerforgelApp final : public juce::JUCEApplication
{
public:
    SchluerforgelApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.folderName = "~/.config";
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // This has to precede getUserSettings(), which opens and parses the same file. Once the
        // file is set aside, nothing is left at that path, and a missing file reads as empty
        // settings.
        const auto settings = appProperties.getStorageParameters().getDefaultFile();
        const auto problem = processor::SettingsFile::setAsideIfUnreadable (settings);
        if (problem.isNotEmpty())
            std::cerr << "Schluerforgel: the settings file " << settings.getFullPathName() << " was set aside as "
                      << settings.getFileName() << ".unreadable: " << problem << std::endl;

        // The false keeps ownership of the settings with appProperties, so the window must be gone
        // before they are.
        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            appProperties.getUserSettings(), false, juce::String{}, nullptr,
            juce::Array<juce::StandalonePluginHolder::PluginInOuts>{});
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        // Closing the window can still change the settings, for example the audio device's state,
        // so they are saved after it.
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        // Cancelled dialogs close only after the message loop has run again, so quitting is tried
        // anew 100 ms later. With one dialog open, the first call cancels it and the second,
        // finding none, quits.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100,
                                         []
                                         {
                                             // Looked up afresh, since the application may have
                                             // ended during the delay.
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
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    // The framework takes ownership and deletes the object after shutdown().
    return new SchluerforgelApp();
}

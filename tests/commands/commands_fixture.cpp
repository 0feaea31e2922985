/*
 * Puts the program in a known state before each command test and plays the user from the keyboard.
 * SetUp rebuilds the desktop, settings, calibrations and main menu, then records every command
 * note for Noted and NotesOf to search. Choose, Type and Key only queue keys; nothing reacts until
 * RunQueued runs the events. A driver is served on its own thread, so its bench is shared between
 * that thread and the test.
 */
#include "commands_fixture.h"

#include "commands/acquisition_commands.h"
#include "commands/channel_commands.h"
#include "commands/general_commands.h"
#include "commands/measure_commands.h"
#include "core/settings.h"
#include "expression/channel_expressions.h"
#include "graph/graph_state.h"
#include "graph/graph_window.h"
#include "platform/driver.h"
#include "shell/main_menu.h"
#include "toolkit/testing.h"
#include "toolkit/toolkit.h"

#include <filesystem>

using namespace core;
using namespace expression;
using namespace platform;
using namespace toolkit;
using namespace graph;
using namespace commands;
using namespace shell;

InProcessDriver::InProcessDriver(const std::string& directory, int interrupt, int base) {
    Bench.Base = base;
    m_server = std::make_unique<pilote::DriverServer>(Bench, interrupt, directory);
    // Open gives back a reason when it fails; no thread is started then, and Running stays false.
    if (!m_server->Open()) return; // a reason: not running
    m_running = true;
    m_thread = std::thread([this] { m_server->Run(); });
}

InProcessDriver::~InProcessDriver() {
    // The thread exists only if Open succeeded. Stop must come before join, or join would wait on
    // a server still running.
    if (m_running) {
        m_server->Stop();
        m_thread.join();
    }
}

void CommandsTest::SetUp() {
    UseHeadlessBackend();
    ResetSettings();
    CloseDriverLinks();
    Graph().Forms.XForm = Graph().Forms.MainForm = Graph().Forms.AuxForm = FirstVariableExpression();
    Graph().WindowSizeFactor = Real(0.5L);
    Graph().TheoryShownDefault = Graph().WitnessShownDefault = false;
    RegisterGraphWindowSettings();
    BuildMainMenu();
    SetCommandObserver([this](const CommandNote& note) { notes.push_back(note); });
    dir = m_scratch.Path().string();
    ASSERT_TRUE(m_scratch.Ok());
    std::error_code ec;
    // Kept because a test may move into the scratch folder; TearDown goes back before that folder
    // is removed.
    startDirectory = std::filesystem::current_path(ec).string();
}

void CommandsTest::TearDown() {
    // The observer holds a pointer to this fixture, so it must not outlive the test.
    SetCommandObserver(nullptr);
    CloseDriverLinks();
    std::error_code ec;
    std::filesystem::current_path(startDirectory, ec);
    ResetSettings();
}

void Choose(const char* menuLetter, const char* itemLetter) {
    PushKeyName(std::string("alt+") + menuLetter);
    PushKeyName(itemLetter);
}

void Type(const std::string& text) {
    PushKeyName("end");
    // The field's length is not known here: 90 backspaces from the end empty any text up to that
    // length.
    for (int i = 0; i < 90; ++i)
        PushKeyName("backspace");
    if (!text.empty()) PushText(text);
}

void Key(const char* name, int times) {
    for (int i = 0; i < times; ++i)
        PushKeyName(name);
}

void RunQueued() {
    RunEventsUntilIdle();
}

bool CommandsTest::Noted(CommandNoteKind kind, const std::string& part) const {
    for (const auto& n : notes)
        if (n.Kind == kind && n.Text.find(part) != std::string::npos) return true;
    return false;
}

std::string CommandsTest::NotesOf(CommandNoteKind kind) const {
    std::string all;
    for (const auto& n : notes)
        if (n.Kind == kind) all += n.Text + "\n";
    return all;
}

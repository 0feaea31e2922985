#pragma once
// What the command tests share: a headless desktop with the main menu bar and every
// command registered, bench drivers served in-process (input k reads a base + k, 1000 on
// interrupt 250; the outputs they were sent are kept), the notes of the commands, a temporary
// directory, and keyboard helpers that drive the menus and dialogs.

#include "commands/command_support.h"

#include "driver/backend.h"
#include "driver/server.h"
#include "driver/test_driver.h"
#include "toolkit/testing.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class RecordingBench final : public pilote::Backend {
  public:
    pilote::Capabilities Describe() const override { return {16, 16, true, true}; }
    std::string Name() const override { return "banc des tests"; }
    std::uint16_t ReadInput(int k, bool offsetBinary) override {
        return static_cast<std::uint16_t>((offsetBinary ? 32768 : 0) + Base + k);
    }
    void WriteOutput(int k, std::int16_t value) override {
        std::lock_guard lock(mutex);
        outputs.push_back({k, value});
    }
    void WriteLogic(std::uint8_t bits) override {
        std::lock_guard lock(mutex);
        logic.push_back(bits);
    }
    std::uint8_t ReadLogic() override { return 0xA5; }

    struct Output {
        int Channel;
        std::int16_t Value;
    };
    int Base = 1000; // input k reads Base + k
    std::mutex mutex;
    std::vector<Output> outputs;
    std::vector<std::uint8_t> logic;
};

// A bench on the interrupt for as long as it lives.
class InProcessDriver {
  public:
    InProcessDriver(const std::string& directory, int interrupt = 250, int base = 1000);
    ~InProcessDriver();
    bool Running() const { return m_running; }
    RecordingBench Bench;

  private:
    std::unique_ptr<pilote::DriverServer> m_server;
    std::thread m_thread;
    bool m_running = false;
};

class CommandsTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    bool Noted(commands::CommandNoteKind kind, const std::string& part) const;
    std::string NotesOf(commands::CommandNoteKind kind) const;

    std::vector<commands::CommandNote> notes;
    std::string dir; // a fresh scratch folder, m_scratch's path
    std::string startDirectory;

  private:
    testsupport::ScratchDir m_scratch{"ondv-cmd"};
};

// Opens a menu of the bar and chooses an item, by their hot letters.
void Choose(const char* menuLetter, const char* itemLetter);
// Empties the focused field and types the text.
void Type(const std::string& text);
void Key(const char* name, int times = 1);
inline void Tab(int times = 1) {
    Key("tab", times);
}
// Runs everything queued (a dialog left open is closed as with Esc).
void RunQueued();

using testsupport::ReadFile;
using testsupport::WriteFile;

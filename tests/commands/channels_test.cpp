// The channel dialogs and the outputs, against a bench served in-process: the live
// reading and its calibrated value, the calibration compiled on confirmation (and a
// text that does not compile refused, the old one kept), the fixed and logic outputs
// sent to the driver.

#include "commands_fixture.h"

#include "commands/channel_commands.h"
#include "core/settings.h"
#include "expression/channel_expressions.h"
#include "graph/graph_state.h"
#include "platform/driver.h"

using namespace core;
using namespace expression;
using namespace platform;
using namespace toolkit;
using namespace graph;
using namespace commands;

// Serves a bench on interrupt 250 for each test and checks that the program sees it before any
// dialog opens. In TearDown the links are closed before the driver stops, and the driver stops
// before its directory is removed.
class ChannelCommandsTest : public CommandsTest {
  protected:
    void SetUp() override {
        CommandsTest::SetUp();
        directory = std::make_unique<pilote::PrivateDriverDirectory>();
        driver = std::make_unique<InProcessDriver>(directory->Path());
        ASSERT_TRUE(driver->Running());
        ASSERT_TRUE(DriverPresent(250));
    }
    void TearDown() override {
        CloseDriverLinks();
        driver.reset();
        directory.reset();
        CommandsTest::TearDown();
    }
    std::unique_ptr<pilote::PrivateDriverDirectory> directory;
    std::unique_ptr<InProcessDriver> driver;
};

TEST_F(ChannelCommandsTest, MainChannelShowsTheReadingAndCompilesTheCalibration) {
    // The second bench shares the directory and differs by its interrupt and its base: its input k
    // reads 2000 + k, so a reading tells which driver answered.
    InProcessDriver second(directory->Path(), 251, 2000);
    ASSERT_TRUE(second.Running());
    Settings.Decimals = 1;
    Settings.MainChannelFunction = 3; // the bench reads 1003
    Choose("p", "p");
    // Type empties the field first, so this selects input 4, which reads 1004, and the next line
    // goes back to input 3. The live line has to follow both.
    Type("4"); // the reading follows the function typed
    Type("3");
    Tab();
    Type("251");
    Tab();
    Type("tension");
    Tab();
    Type("P/2");
    Key("enter");
    RunQueued();
    // The live line starts with the channel in use, then follows the function, the
    // interrupt (the second driver) and the calibration as they are typed.
    EXPECT_TRUE(Noted(CommandNoteKind::Live, "lecture brute : 1003    valeur : 1003.0"));
    EXPECT_TRUE(Noted(CommandNoteKind::Live, "lecture brute : 1004    valeur : 1004.0"));
    // Input 3 of the second bench reads 2003, and P/2 makes it 1001.5. This line can only appear
    // once both the interrupt and the calibration have been typed.
    EXPECT_TRUE(Noted(CommandNoteKind::Live, "lecture brute : 2003    valeur : 1001.5"));
    EXPECT_EQ(Settings.MainChannelFunction, 3);
    EXPECT_EQ(Settings.MainCalibrationText, "P/2");
    EXPECT_EQ(Settings.MainChannelInterrupt, 251);
    EXPECT_EQ(Settings.WindowTemplate[2].Name, "tension");
    // The compiled form must change along with its text: 10 / 2 = 5. The auxiliary calibration
    // keeps its default, A.
    EXPECT_EQ(EvaluateExpression(Graph().Forms.MainForm, 10.0L), 5.0L);
    EXPECT_EQ(Settings.AuxCalibrationText, "A");
}

TEST_F(ChannelCommandsTest, ACalibrationThatDoesNotCompileIsRefusedAndTheOldOneStays) {
    Settings.MainCalibrationText = "P*3";
    // The text and the compiled form are set together, as a confirmed dialog would leave them, so
    // that a refusal can be shown to keep both.
    ASSERT_EQ(CompileExpression("P", "P*3", Graph().Forms.MainForm), 0);
    for (const char* text : {"P*", "Q+1", "sin(P"}) {
        SCOPED_TRACE(text);
        // Without this, a refusal noted for the previous text could satisfy the check for the
        // current one.
        notes.clear();
        Choose("p", "p");
        // The fields come in the order function, interrupt, name, calibration, so three tabs reach
        // the calibration.
        Tab(3);
        Type(text);
        Key("enter");
        RunQueued();
        CompiledExpression probe;
        // ExpressionErrorMessage takes no argument and speaks of the last compilation, so the text
        // is compiled again just before it is read. The probe receives the result and leaves
        // MainForm alone.
        ASSERT_NE(CompileExpression("P", text, probe), 0);
        EXPECT_TRUE(Noted(CommandNoteKind::Refusal, "étalonnage refusé : " + ExpressionErrorMessage()))
            << NotesOf(CommandNoteKind::Refusal);
        EXPECT_EQ(Settings.MainCalibrationText, "P*3");
        // The old P*3 is still the form in use: 2 * 3 = 6.
        EXPECT_EQ(EvaluateExpression(Graph().Forms.MainForm, 2.0L), 6.0L);
    }
}

TEST_F(ChannelCommandsTest, AuxiliaryChannelSetsItsOwnPartsAndAuxEnabled) {
    Settings.AuxChannelFunction = 5;
    Choose("p", "a");
    Type("7");
    Tab(3);
    Type("A+1");
    Tab();
    Type("2%"); // the channel's uncertainty
    Tab();
    // The focus is now on the box that enables the channel; space ticks it, since the settings
    // start with it clear.
    Key("space");
    Key("enter");
    RunQueued();
    // 1005 is input 5, the channel set before the dialog opened: the live line starts there,
    // before 7 is typed.
    EXPECT_TRUE(Noted(CommandNoteKind::Live, "lecture brute : 1005"));
    EXPECT_EQ(Settings.AuxChannelFunction, 7);
    EXPECT_EQ(Settings.AuxCalibrationText, "A+1");
    EXPECT_EQ(Settings.AuxUncertaintyText, "2%");
    // The main channel's uncertainty and calibration must not move; the two dialogs share their
    // layout but not their settings.
    EXPECT_EQ(Settings.MainUncertaintyText, "");
    EXPECT_EQ(EvaluateExpression(Graph().Forms.AuxForm, 1.0L), 2.0L);
    EXPECT_TRUE(Settings.AuxEnabled);
    EXPECT_TRUE(Settings.WindowTemplate[3].Flag);
    EXPECT_EQ(Settings.MainCalibrationText, "P");
}

TEST_F(ChannelCommandsTest, AnUncertaintyThatDoesNotReadIsRefused) {
    Choose("p", "p");
    Tab(4);
    // The refusal is about the parenthesis left open, not about the comma in 0,01.
    Type("0,01*(P");
    Key("enter");
    RunQueued();
    EXPECT_TRUE(Noted(CommandNoteKind::Refusal, "incertitude refusée : parenthèse fermante manquante"));
    EXPECT_EQ(Settings.MainUncertaintyText, "");
}

TEST_F(ChannelCommandsTest, AnInterruptOtherThan250Or251IsRefused) {
    Choose("p", "p");
    Tab();
    Type("252");
    Key("enter");
    RunQueued();
    EXPECT_TRUE(Noted(CommandNoteKind::Refusal, "l'interruption doit être 250 ou 251"));
    // A refusal leaves the interrupt at 250, its value after the reset.
    EXPECT_EQ(Settings.MainChannelInterrupt, 250);
}

TEST_F(ChannelCommandsTest, FixedOutputIsSentAtOnce) {
    Choose("p", "x");
    Tab();
    Type("3");
    Tab();
    Type("-1000");
    Key("enter");
    RunQueued();
    // The server thread fills these lists under the same mutex, so the test locks it before
    // reading them.
    std::lock_guard lock(driver->Bench.mutex);
    ASSERT_EQ(driver->Bench.outputs.size(), 1u);
    EXPECT_EQ(driver->Bench.outputs[0].Channel, 3);
    EXPECT_EQ(driver->Bench.outputs[0].Value, -1000);
}

TEST_F(ChannelCommandsTest, FixedOutputRefusedOrCancelledSendsNothing) {
    Choose("p", "x");
    Tab(2);
    // The largest signed 16-bit value is 32767.
    Type("40000"); // beyond a signed 16-bit value
    Key("enter");
    RunQueued();
    Choose("p", "x");
    Tab();
    Type("100");
    Key("enter");
    RunQueued();
    Choose("p", "x");
    Key("esc");
    RunQueued();
    EXPECT_TRUE(Noted(CommandNoteKind::Refusal, "numéro de sortie"));
    std::lock_guard lock(driver->Bench.mutex);
    // One check covers all three attempts: the value out of range, output 100 and the dialog left
    // with Esc.
    EXPECT_TRUE(driver->Bench.outputs.empty());
}

TEST_F(ChannelCommandsTest, LogicOutputsAreSentAsOneByteAndTheInputsShown) {
    // The dialog starts from the byte sent last, so each box toggles one bit of it.
    const std::uint8_t before = LastLogicOutputs();
    Choose("p", "l");
    Key("space");  // output 0
    PushText("3"); // output 3 by its hot letter
    PushText("7");
    Key("enter");
    RunQueued();
    EXPECT_TRUE(Noted(CommandNoteKind::Live, "entrées logiques 0 à 7 : 1 0 1 0 0 1 0 1"));
    // Boxes 0, 3 and 7 toggle bits 0x01, 0x08 and 0x80, which make 0x89. The exclusive or holds
    // whatever byte an earlier test left behind.
    const std::uint8_t first = before ^ 0x89;
    {
        // The lock lives only in this block. WriteLogic takes the same mutex on the server thread,
        // so holding it any longer would block the next byte sent.
        std::lock_guard lock(driver->Bench.mutex);
        ASSERT_EQ(driver->Bench.logic.size(), 1u);
        EXPECT_EQ(driver->Bench.logic[0], first);
    }
    EXPECT_EQ(LastLogicOutputs(), first);
    // The dialog opens again on the byte just sent, so toggling 7 undoes that bit alone: first ^
    // 0x80.
    Choose("p", "l");
    PushText("7");
    Key("enter");
    RunQueued();
    Choose("p", "l");
    PushText("1");
    Key("esc");
    RunQueued();
    std::lock_guard lock(driver->Bench.mutex);
    // Still two bytes after three dialogs: the one left with Esc sent nothing and did not change
    // the byte remembered.
    ASSERT_EQ(driver->Bench.logic.size(), 2u);
    EXPECT_EQ(driver->Bench.logic[1], first ^ 0x80);
    EXPECT_EQ(LastLogicOutputs(), first ^ 0x80);
}

TEST_F(ChannelCommandsTest, AltWithTheHotDigitTogglesALogicOutput) {
    const std::uint8_t before = LastLogicOutputs();
    Choose("p", "l");
    Key("alt+2");
    Key("alt+0");
    Key("alt+2");
    Key("alt+6");
    Key("enter");
    RunQueued();
    // Output 2 is toggled twice and comes back to its state; 0 and 6 remain, 0x01 + 0x40 = 0x41.
    EXPECT_EQ(LastLogicOutputs(), before ^ 0x41);
}

TEST(ChannelReadingLine, FormatsTheRawReadingAndTheCalibratedValue) {
    CompiledExpression half;
    ASSERT_EQ(CompileExpression("P", "P/4", half), 0);
    Settings.Decimals = 2;
    // 1001 / 4 = 250.25, shown with the two decimals set above.
    EXPECT_EQ(ChannelReadingLine(1001, half), "lecture brute : 1001    valeur : 250.25");
    Settings.Decimals = 0;
    EXPECT_EQ(ChannelReadingLine(-32768, FirstVariableExpression()),
              "lecture brute : -32768    valeur : -32768");
    CompiledExpression root;
    ASSERT_EQ(CompileExpression("P", "sqrt(P)", root), 0);
    // A calibration that cannot be computed still shows the raw reading, with the reason in place
    // of the value.
    EXPECT_EQ(ChannelReadingLine(-4, root),
              "lecture brute : -4    valeur : aucune (Erreur de calcul : racine carrée d'un nombre négatif)");
    // This test has no fixture to restore the settings, so it resets the decimals itself.
    ResetSettings();
}

#pragma once
// A private driver socket folder for the link's tests: a scratch folder (mode 0700) that
// ONDIVAR_PILOTES names, with the program's links closed on the way in and out.

#include "fake_driver.h"
#include "test_support.h"

#include "platform/driver.h"

#include <string>

using testsupport::FakeDriver;

class TempDriverDirectory {
  public:
    TempDriverDirectory() { platform::CloseDriverLinks(); }
    ~TempDriverDirectory() { platform::CloseDriverLinks(); }
    TempDriverDirectory(const TempDriverDirectory&) = delete;
    TempDriverDirectory& operator=(const TempDriverDirectory&) = delete;
    std::string Path() const { return m_dir.Path().string(); }

  private:
    testsupport::ScratchDir m_dir{"ondivar-link"};
    testsupport::ScopedEnv m_env{"ONDIVAR_PILOTES", m_dir.Path().string()};
};

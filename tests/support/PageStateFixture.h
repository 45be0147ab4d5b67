#pragma once

#include "Models/Pages/PageEnvironment.h"
#include "support/AppStateHarness.h"
#include "support/FakeFolderPicker.h"
#include "support/ScopedEnvironment.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// A page's model over an application state on fakes, in a home folder of its own, with a folder
// dialog that answers what the test sets and the state's own URL opener. Model is the page's
// model type (it takes an environment and an application state).
template <typename Model>
class PageStateFixture : public ::testing::Test
{
protected:
    explicit PageStateFixture(const QStringList &installedApps = {}) : m_state({}, installedApps)
    {
        m_model.setEnvironment(&m_environment);
        m_model.setAppState(&m_state.state());
    }

    QTemporaryDir m_home;
    ScopedEnvironment m_homeVariable{"HOME", m_home.path().toLocal8Bit()};
    AppStateHarness m_state;
    std::shared_ptr<FakeFolderPicker> m_picker = std::make_shared<FakeFolderPicker>();
    PageEnvironment m_environment{{m_picker, nullptr, &m_state.scheduler, m_state.urls}};
    Model m_model;
};

/*
 * Tests how AppState loads the transcription model: the progress values a load publishes, how it
 * ends for each engine failure, and how a retry or a second call behaves. Each test builds its own
 * AppStateHarness, scripts the fake engine or permissions before `loadModel`, then reads the
 * state's loaded, loading, progress and error values. Signal connections record every progress or
 * error change, so a test can check the order, not just the final state.
 */
#include "support/AppStateHarness.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

namespace {

// The four values a finished load leaves on the state, compared field by field against a table
// row.
struct LoadOutcome
{
    bool loaded;
    bool loading;
    double progress;
    QString error;
};

LoadOutcome outcome(AppState &state)
{
    return {state.isModelLoaded(), state.isModelLoading(), state.modelLoadingProgress(), state.modelError()};
}

// Every progress value a load publishes, in order.
QList<double> progressSteps(AppState &state, const std::function<void()> &load)
{
    QList<double> steps;
    // The lambda appends to the local `steps` by reference.
    QObject::connect(&state, &AppState::modelLoadingProgressChanged, &state,
                     [&] { steps.append(state.modelLoadingProgress()); });
    load();
    // Disconnecting before returning stops a later progress signal from writing into the list once
    // it is gone.
    QObject::disconnect(&state, &AppState::modelLoadingProgressChanged, &state, nullptr);
    return steps;
}

TEST(AppStateModelLoading, ASuccessfulLoadGoesThroughItsProgressSteps)
{
    AppStateHarness app;
    const QList<double> steps = progressSteps(app.state(), [&] { app.loadModel(); });
    // A successful load publishes exactly three steps, with no reset to 0.0 first because the
    // progress already starts there.
    EXPECT_EQ(steps, (QList<double>{0.2, 0.5, 1.0}));
    const LoadOutcome done = outcome(app.state());
    EXPECT_TRUE(done.loaded);
    EXPECT_FALSE(done.loading);
    EXPECT_TRUE(done.error.isNull());
    ASSERT_EQ(app.engines->configurations.size(), 1u);
    EXPECT_EQ(app.engines->configurations[0].model, "fake-model");
}

// How a load ends for each answer of the engine.
TEST(AppStateModelLoading, OutcomeTable)
{
    struct Case
    {
        const char *name;
        std::function<void(AppStateHarness &)> script;
        LoadOutcome expected;
    };
    // The expected progress shows where each load stopped: 0.2 when creating the engine fails, 0.5
    // when the load throws, and 0.0 when the tokenizer is missing.
    const Case cases[] = {
        {"loaded but no tokenizer", [](AppStateHarness &app) { app.engines->engine->tokenizerAfterLoad = false; },
         {false, false, 0.0, "Model loaded but not ready for transcription"}},
        {"load throws after loading was reported",
         [](AppStateHarness &app) { app.engines->engine->loadError = "The model files are damaged"; },
         {false, false, 0.5, "The model files are damaged"}},
        {"download fails", [](AppStateHarness &app) { app.engines->createError = "No network"; },
         {false, false, 0.2, "No network"}},
    };
    for (const Case &c : cases) {
        // A fresh harness per row keeps one row's scripted failure from reaching the next.
        AppStateHarness app;
        c.script(app);
        app.loadModel();
        const LoadOutcome got = outcome(app.state());
        EXPECT_EQ(got.loaded, c.expected.loaded) << c.name;
        EXPECT_EQ(got.loading, c.expected.loading) << c.name;
        EXPECT_DOUBLE_EQ(got.progress, c.expected.progress) << c.name;
        EXPECT_EQ(got.error, c.expected.error) << c.name;
    }
}

TEST(AppStateModelLoading, ASecondCallDuringALoadDoesNothing)
{
    AppStateHarness app;
    bool firstDone = false, secondDone = false;
    app->loadModel([&] { firstDone = true; });
    app->loadModel([&] { secondDone = true; });
    // The ignored call still runs its completion callback at once.
    EXPECT_TRUE(secondDone); // returned at once
    EXPECT_TRUE(app->isModelLoading());
    ASSERT_TRUE(app.waitFor([&] { return firstDone; }));
    // One configuration shows the engine was created only once, by the first call.
    EXPECT_EQ(app.engines->configurations.size(), 1u);
    EXPECT_TRUE(app->isModelLoaded());
}

TEST(AppStateModelLoading, ARetryClearsTheErrorAndTheProgressBeforeItStarts)
{
    AppStateHarness app;
    app.engines->engine->loadError = "Out of memory";
    app.loadModel();
    ASSERT_EQ(app->modelError(), "Out of memory");
    // Clearing the failure lets the retry succeed.
    app.engines->engine->loadError.reset();

    QStringList errors;
    QList<double> progress;
    QObject::connect(&app.state(), &AppState::modelErrorChanged, [&] { errors.append(app->modelError()); });
    QObject::connect(&app.state(), &AppState::modelLoadingProgressChanged,
                     [&] { progress.append(app->modelLoadingProgress()); });
    app.loadModel();
    ASSERT_FALSE(errors.isEmpty());
    // The retry first clears the old error to a null string before anything else is reported.
    EXPECT_TRUE(errors.first().isNull());
    // The leading 0.0 is the reset from the failed load's 0.5, published before the new steps.
    EXPECT_EQ(progress, (QList<double>{0.0, 0.2, 0.5, 1.0}));
    EXPECT_TRUE(app->isModelLoaded());
}

TEST(AppStateModelLoading, OnlyTheServiceLowerCaseStatesMoveTheProgress)
{
    AppStateHarness app;
    app.loadModel();
    // The handler stays installed: the engine's own capitalised texts leave the progress alone.
    app.engines->engine->setState(ModelState::loading);
    // The state's text and the progress are handled in one turn on the main thread.
    ASSERT_TRUE(app.waitFor([&] { return app->transcriptionService()->modelState() == "Loading"; }));
    // Progress stays at 1.0 even though the service now reports "Loading".
    EXPECT_DOUBLE_EQ(app->modelLoadingProgress(), 1.0);
}

TEST(AppStateModelLoading, TheMicrophoneIsAskedForWhileUndecidedAndAnAnswerNeverStopsTheLoad)
{
    {
        AppStateHarness app;
        app.permissions->microphone = MicrophoneAuthorization::notDetermined;
        app.permissions->microphoneAnswer = MicrophoneAuthorization::authorized;
        app.loadModel();
        // An undecided permission is requested exactly once, and granting it does not stop the
        // load.
        EXPECT_EQ(app.permissions->recordRequests.load(), 1);
        EXPECT_TRUE(app->micPermissionGranted());
        EXPECT_TRUE(app->isModelLoaded());
    }
    AppStateHarness denied;
    denied.permissions->microphone = MicrophoneAuthorization::denied;
    denied.loadModel();
    // A permission already denied is not requested again, and the model still loads.
    EXPECT_EQ(denied.permissions->recordRequests.load(), 0);
    EXPECT_FALSE(denied->micPermissionGranted());
    EXPECT_TRUE(denied->isModelLoaded());
}

} // namespace

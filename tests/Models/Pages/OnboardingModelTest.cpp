#include "Models/Pages/OnboardingModel.h"

#include "Extensions/InterfaceTranslator.h"
#include "Extensions/UserDefaults.h"
#include "Extensions/Storage.h"
#include "support/AppStateHarness.h"
#include "support/FakeFolderPicker.h"
#include "support/FileTree.h"
#include "support/ManualScheduler.h"
#include "support/PageStateFixture.h"

#include <QDir>

#include <QTemporaryDir>

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class OnboardingModelTest : public ::testing::Test
{
protected:
    void SetUp() override { m_model.setEnvironment(&m_environment); }

    ManualScheduler m_scheduler;
    PageEnvironment m_environment{{nullptr, nullptr, &m_scheduler}};
    OnboardingModel m_model;
};

} // namespace

TEST_F(OnboardingModelTest, stepsGoForwardOnlyAndTheSpeechEngineStepWaitsForTheModel)
{
    EXPECT_EQ(m_model.step(), OnboardingModel::Welcome);
    m_model.advance(false);
    EXPECT_EQ(m_model.step(), OnboardingModel::SpeechEngine);
    m_model.advance(false); // "Downloading..." cannot be pressed, whatever the model did
    EXPECT_EQ(m_model.step(), OnboardingModel::SpeechEngine);
    m_model.advance(true);
    EXPECT_EQ(m_model.step(), OnboardingModel::Preferences);
    QSignalSpy finished(&m_model, &OnboardingModel::finished);
    m_model.advance(true); // "Start Using Pallwyn"
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(m_model.step(), OnboardingModel::Preferences);
}

TEST_F(OnboardingModelTest, theCardsTurnEveryThreeAndAHalfSecondsOnlyWhileTheSpeechEngineStepShows)
{
    m_scheduler.advance(10s);
    EXPECT_EQ(m_model.carouselIndex(), 0) << "nothing turns on the welcome step";

    m_model.advance(false);
    EXPECT_TRUE(m_model.isCarouselRunning());
    QList<int> shown;
    for (int turn = 0; turn < 6; ++turn) {
        m_scheduler.advance(3499ms);
        EXPECT_EQ(m_model.carouselIndex(), turn % 5);
        m_scheduler.advance(1ms);
        shown << m_model.carouselIndex();
    }
    EXPECT_EQ(shown, QList<int>({1, 2, 3, 4, 0, 1}));

    m_scheduler.advance(2s);
    m_model.advance(true);
    EXPECT_FALSE(m_model.isCarouselRunning());
    EXPECT_EQ(m_scheduler.pendingCount(), 0);
    m_scheduler.advance(20s);
    EXPECT_EQ(m_model.carouselIndex(), 1) << "the index keeps its value once stopped";
}

TEST_F(OnboardingModelTest, theCardsNameTheRealStorageRootAndFollowTheLanguage)
{
    m_model.setStorageRootDisplay("/srv/notes/Pallwyn");
    const QVariantList slides = m_model.featureSlides();
    ASSERT_EQ(slides.size(), OnboardingModel::slideCount);
    QStringList icons, titles;
    for (const QVariant &slide : slides) {
        icons << slide.toMap().value("icon").toString();
        titles << slide.toMap().value("title").toString();
    }
    EXPECT_EQ(icons, QStringList({"waveform", "character.cursor.ibeam", "camera.viewfinder", "lock.shield", "doc.text"}));
    EXPECT_EQ(titles, QStringList({"Voice Transcription", "Inline Notes", "Screenshots", "Fully Private", "Markdown Output"}));
    EXPECT_EQ(slides[0].toMap().value("description").toString(),
              QStringLiteral("On-device AI captures speech in real time — yours and your screen's."));
    EXPECT_EQ(slides[4].toMap().value("description").toString(),
              "Sessions save as plain files in /srv/notes/Pallwyn. Your data, your rules.");

    QSignalSpy changed(&m_model, &OnboardingModel::featureSlidesChanged);
    InterfaceTranslator translator;
    translator.setLanguage("zh-Hans");
    EXPECT_GT(changed.size(), 0);
    EXPECT_EQ(m_model.featureSlides()[4].toMap().value("description").toString(),
              QStringLiteral("会话以纯文本文件保存在 /srv/notes/Pallwyn，你的数据你做主。"));
}

using OnboardingStateTest = PageStateFixture<OnboardingModel>;

TEST_F(OnboardingStateTest, theStoragePickStoresAndShowsTheFolderAndMovesNothing)
{
    makeTree(m_state.root(), {{"sessions/Work/s/Session.md", "A"}});
    const QString oldRoot = m_state.root();

    m_model.pickStorageLocation(); // cancelled
    ASSERT_EQ(m_picker->shown.size(), 1);
    EXPECT_EQ(m_picker->shown[0].prompt, "Choose");
    EXPECT_EQ(m_picker->shown[0].message, "Select a folder for Pallwyn data");
    EXPECT_EQ(m_picker->shown[0].startFolder, m_home.path());
    EXPECT_EQ(Storage::pallwynRoot(), oldRoot);

    m_picker->answer = m_home.path();
    m_model.pickStorageLocation();
    EXPECT_EQ(userDefaults()->value("storageRoot").toString(), m_home.path() + "/Pallwyn");
    EXPECT_EQ(m_state->storageRootDisplay(), "~/Pallwyn");
    EXPECT_FALSE(QDir(m_home.path() + "/Pallwyn").exists()) << "nothing is made";
    EXPECT_EQ(treeOf(oldRoot).size(), 4) << "nothing is moved";

    m_picker->answer = "/srv/notes";
    m_model.pickStorageLocation();
    EXPECT_EQ(m_state->storageRootDisplay(), "/srv/notes");
}

TEST_F(OnboardingStateTest, finishingTiesTheTranscriptionLanguageToTheInterfaceLanguagePicked)
{
    QSignalSpy finished(&m_model, &OnboardingModel::finished);
    EXPECT_EQ(m_model.selectedLanguage(), "en");
    m_model.pickLanguage("zh-Hans");
    EXPECT_EQ(m_state->appLanguage(), "zh-Hans") << "the panel switches at once";
    EXPECT_EQ(m_state->selectedLanguage(), "en") << "the transcription language waits for the finish";
    m_model.finish();
    EXPECT_EQ(m_state->appLanguage(), "zh-Hans");
    EXPECT_EQ(m_state->selectedLanguage(), "zh");
    EXPECT_EQ(finished.size(), 1);
}

TEST(OnboardingLanguage, finishingWithoutAPickKeepsTheInterfaceLanguageAndTiesToIt)
{
    for (const QString language : {"en", "zh-Hans"}) {
        AppStateHarness state({{"appLanguage", language}, {"selectedLanguage", language == "en" ? "zh" : "en"}});
        OnboardingModel model;
        model.setAppState(&state.state());
        model.finish();
        EXPECT_EQ(state->appLanguage(), language);
        EXPECT_EQ(state->selectedLanguage(), language == "en" ? "en" : "zh");
    }
}

#include "Models/Pages/OnboardingModel.h"

#include "Extensions/InterfaceTranslator.h"
#include "Extensions/UserDefaults.h"
#include "support/FakeFolderPicker.h"
#include "support/ManualScheduler.h"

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
    std::shared_ptr<FakeFolderPicker> m_picker = std::make_shared<FakeFolderPicker>();
    PageEnvironment m_environment{{m_picker, nullptr, &m_scheduler}};
    OnboardingModel m_model;
};

} // namespace

TEST_F(OnboardingModelTest, stepsGoForwardOnlyAndTheSpeechEngineStepWaitsForTheModel)
{
    EXPECT_EQ(m_model.step(), OnboardingModel::welcome);
    m_model.advance(false);
    EXPECT_EQ(m_model.step(), OnboardingModel::speechEngine);
    m_model.advance(false); // "Downloading..." cannot be pressed, whatever the model did
    EXPECT_EQ(m_model.step(), OnboardingModel::speechEngine);
    m_model.advance(true);
    EXPECT_EQ(m_model.step(), OnboardingModel::preferences);
    m_model.advance(true); // the last step finishes elsewhere
    EXPECT_EQ(m_model.step(), OnboardingModel::preferences);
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
              QStringLiteral("会话以纯文本文件保存在 /srv/notes/Pallwyn。你的数据，由你做主。"));
}

TEST_F(OnboardingModelTest, theStoragePickStoresTheFolderAndTheHomeGetsAPallwynFolder)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    userDefaults()->remove("storageRoot");
    QStringList announced;
    QObject::connect(&m_model, &OnboardingModel::storageRootChosen, [&](const QString &display) { announced << display; });

    m_model.pickStorageLocation(); // cancelled
    ASSERT_EQ(m_picker->shown.size(), 1);
    EXPECT_EQ(m_picker->shown[0].prompt, "Choose");
    EXPECT_EQ(m_picker->shown[0].message, "Select a folder for Pallwyn data");
    EXPECT_EQ(m_picker->shown[0].startFolder, home.path());
    EXPECT_FALSE(userDefaults()->contains("storageRoot"));
    EXPECT_TRUE(announced.isEmpty());

    m_picker->answer = home.path();
    m_model.pickStorageLocation();
    EXPECT_EQ(userDefaults()->value("storageRoot").toString(), home.path() + "/Pallwyn");
    EXPECT_EQ(announced, QStringList({"~/Pallwyn"}));
    EXPECT_FALSE(QDir(home.path() + "/Pallwyn").exists()) << "nothing is made";

    m_picker->answer = "/srv/notes";
    m_model.pickStorageLocation();
    EXPECT_EQ(userDefaults()->value("storageRoot").toString(), "/srv/notes");
    EXPECT_EQ(announced.last(), "/srv/notes");

    userDefaults()->remove("storageRoot");
    qputenv("HOME", oldHome);
}

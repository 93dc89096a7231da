// The skin's record file "SkinAttribute.ini" (colours, font, pictures), read at start-up
// from the skin folder as the program reads it (CSkinRecordFile::Open, then
// CSkinAttribute::LoadSkinAttribute with the style sheet put off), then the shipped style
// sheet filled with the values and put on the widget application, as the first skinned
// window does (EnsureStyleSheet). The skin folder holds the shipped style sheet and
// pictures beside the input. The attributes and the style sheet in force before are put
// back after each input.
//
// Input: the file's bytes.
#include <QApplication>
#include <QFont>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/kavrel/SkinAttribute.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

const std::string& SkinFolder()
{
    static const std::string folder = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "fuzz_skin_attributes";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr)
            new QApplication(argc, argv);
        const std::string made = fuzz::ScratchFolder() + "/Skin";
        fuzz::ClearFolder(made);
        const std::filesystem::path shipped = std::filesystem::path(TARNWICK_DATA_DIR) / "Skin";
        for (const char* file : {"Kavrel.qss", "Button.png", "Close.png"})
            std::filesystem::copy_file(shipped / file, std::filesystem::path(made) / file);
        return made;
    }();
    return folder;
}

}  // namespace

TARNWICK_FUZZ_TARGET(skin_attributes)
{
    const std::string& folder = SkinFolder();
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (application == nullptr)
        std::abort();
    const Kavrel::CSkinAttribute before = Kavrel::SkinAttribute();
    const QString sheetBefore = application->styleSheet();
    const QFont fontBefore = QApplication::font();

    fuzz::WriteFile(folder + "/SkinAttribute.ini", {data, size});
    Kavrel::CSkinRecordFile record;
    if (!record.Open(folder))
        std::abort();
    Kavrel::CSkinAttribute& attribute = Kavrel::SkinAttribute();
    attribute.LoadSkinAttribute(record, false);
    // A picture is a plain file of the skin folder, or none.
    for (const std::string& picture : {attribute.m_strButtonImage, attribute.m_strCloseImage})
        if (!picture.empty() && std::filesystem::path(picture).parent_path() != folder)
            std::abort();
    Kavrel::EnsureStyleSheet();

    attribute = before;
    application->setStyleSheet(sheetBefore);
    QApplication::setFont(fontBefore);
}

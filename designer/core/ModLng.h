/*
 * Declares every designer text once, as an X-macro list of key and English default, and expands it
 * into ModLng here and into the lookup table and member pointers in ModLng.cpp. Section gph comes
 * first, then def, and every expansion keeps that order. To add a text, add one X line to the
 * right list: its key becomes both the field name and the key string. The %1, %2 and %3 markers in
 * some defaults are placeholders for values put in where the text is used.
 */
#pragma once

#include "LanguageText.h"

#include <QString>

#include <span>

// The designer's language texts: one variable per key, named as the key,
// with its built-in English default. Section "gph" is the designer's own,
// read in this order; section "def" holds the chooser's title.
#define QOR_DESIGNER_GPH_TEXTS(X)                                                                                      \
    X(mc_StrFrmCaption, "QorKyn2.0 Graphic Designer")                                                                  \
    X(gc_StrMsgTitle, "Information")                                                                                   \
    X(mc_StrOSInvalid, "This application need win98 or later operating system")                                        \
    X(mc_StrDevNumber, "DevNumber")                                                                                    \
    X(mc_StrTypeName, "TypeName")                                                                                      \
    X(mc_StrTypeID, "TypeID")                                                                                          \
    X(mc_StrOnecode, "OneCode")                                                                                        \
    X(mc_StrControllerID, "ControllerID")                                                                              \
    X(mc_StrLoop, "Loop")                                                                                              \
    X(mc_StrZone, "Zone")                                                                                              \
    X(mc_StrDescription, "Description")                                                                                \
    X(mc_Strproject, "Project")                                                                                        \
    X(mc_StrSystem, "System")                                                                                          \
    X(mc_StrDevEdit, "Device edit")                                                                                    \
    X(mc_StrPicOperate, "Pic Operate")                                                                                 \
    X(mc_StrFACP, "FACP")                                                                                              \
    X(mc_StrWorkingPath, "Working Path")                                                                               \
    X(gc_StrExit, "Exit")                                                                                              \
    X(mc_StrEditPrj, "Edit Project")                                                                                   \
    X(mc_StrEditZone, "Edit Zone")                                                                                     \
    X(mc_StrShowDevMsg, "Show device message")                                                                         \
    X(mc_StrHideDevMsg, "Hide device message")                                                                         \
    X(mc_StrZoom, "Zoom")                                                                                              \
    X(mc_StrPlCreatePrj, "Please create a project")                                                                    \
    X(mc_StrIfSavePrj, "project has been modified or it is a new project, save it?")                                   \
    X(mc_StrAddPrj, "Add Project")                                                                                     \
    X(mc_StrInputPrjName, "Please input the project name")                                                             \
    X(mc_StrPrjNotInclude, "Project name does't include char in")                                                      \
    X(mc_StrMdfAndOpenNew, "already modified,Open a new project?")                                                     \
    X(mc_StrError, "error")                                                                                            \
    X(mc_StrSavePrj, "Save project")                                                                                   \
    X(mc_StrAllPic, "All picture")                                                                                     \
    X(mc_StrPrjName, "Project Name")                                                                                   \
    X(mc_StrPrjPic, "Project picture")                                                                                 \
    X(mc_StrZoneSize, "Zone size")                                                                                     \
    X(gc_StrOk, "OK")                                                                                                  \
    X(gc_StrCancel, "Cancel")                                                                                          \
    X(mc_StrAddZone, "Add Zone")                                                                                       \
    X(mc_StrInputZoneName, "Please input the zone name")                                                               \
    X(mc_StrZoneNotInclude, "zone name does't include char in")                                                        \
    X(mc_StrExistZoneChooseAnother, "already existing this zone name, choose another one")                             \
    X(mc_ZoneName, "Zone name")                                                                                        \
    X(mc_BackPic, "backpicture")                                                                                       \
    X(mc_Strbackcolor, "backcolor")                                                                                    \
    X(mc_StrMaxSize, "The maximal size is 64 pixels")                                                                  \
    X(mc_strminsize, "The minimal size if 4 pixels")                                                                   \
    X(mc_strInputNum, "Please input a number")                                                                         \
    X(mc_StrIconSize, "Custom icon size")                                                                              \
    X(mc_StrSize, "Size")                                                                                              \
    X(mc_Strpixels, "pixels")                                                                                          \
    X(mc_StrFindDev, "Find device")                                                                                    \
    X(mc_StrFind, "Find")                                                                                              \
    X(mc_StrCustomZoneSize, "Custom Zone Size")                                                                        \
    X(mc_Strwidth, "Width")                                                                                            \
    X(mc_StrHeight, "Height")                                                                                          \
    X(mc_StrCreatePrj, "create a project")                                                                             \
    X(mc_StrOPenPrj, "open a project")                                                                                 \
    X(mc_StrIssuePrj, "Describe a project")                                                                            \
    X(mc_StrDelPrj, "delete a project")                                                                                \
    X(mc_StrCreateZone, "create a zone")                                                                               \
    X(mc_StrDelZone, "delete a zone")                                                                                  \
    X(mc_StrPrtZone, "print a zone")                                                                                   \
    X(mc_StrFindDevInZone, "find a device in some zones")                                                              \
    X(mc_StrAlignTop, "align tops")                                                                                    \
    X(mc_StrAlignLeft, "align lefts")                                                                                  \
    X(mc_StrAlignRight, "align rights")                                                                                \
    X(mc_StrAlignBtm, "align bottoms")                                                                                 \
    X(mc_StrAlignCenter, "align centers")                                                                              \
    X(mc_StrAlignMid, "align middles")                                                                                 \
    X(mc_StrWidthSame, "make width same size")                                                                         \
    X(mc_StrHeightSame, "make height same size")                                                                       \
    X(mc_StrBothSame, "make width and height same size")                                                               \
    X(mc_StrDevPicSize, "picture size of device")                                                                      \
    X(mc_StrDelDev, "delete a device")                                                                                 \
    X(mc_StrMove, "move")                                                                                              \
    X(mc_StrZoomIn, "Zoom in")                                                                                         \
    X(mc_StrZoomOut, "Zoom out")                                                                                       \
    X(mc_StrSelectZoneOrCreate, "Please select a zone or create a zone")                                               \
    X(mc_StrAll, "All")                                                                                                \
    X(mc_StrZoomInCanvas, "Zooming in the canvas")                                                                     \
    X(mc_StrZoomOutCanvas, "Zooming out the canvas")                                                                   \
    X(mc_StrMovCanvas, "Moving the canvas")                                                                            \
    X(mc_StrFailIssuePrj, "Failed to issue this project")                                                              \
    X(mc_StrIssuePrjSucc, "Issue this project successful")                                                             \
    X(mc_StrNumScale, "Please input a number between 300 and 2000")                                                    \
    X(mc_StrSmall, "Samll (8 pixel)")                                                                                  \
    X(mc_StrMid, "Middle (16 pixel)")                                                                                  \
    X(mc_StrLarge, "Large (32 pixel)")                                                                                 \
    X(mc_StrCustomSize, "Custom size")                                                                                 \
    X(mc_StrIssueNested, "The project folder and the server's project folder %1 lie inside one another.")              \
    X(mc_StrIssuePrevious,                                                                                             \
        "%1 keeps what the last issue replaced, and the next issue replaces it in turn. To issue this project, give "  \
        "it "                                                                                                          \
        "a new name (right-click the project in the tree): it is then saved into a folder of its own.")                \
    X(mc_StrIssueSameFolder,                                                                                           \
        "This project is the server's project folder %1 itself: saving it has put it there, so there is nothing more " \
        "to issue. The clients download it at their next login.")                                                      \
    X(mc_StrIssueNoPrjFile, "The project folder %1 holds no project file.")                                            \
    X(mc_StrIssueCopyFail, "The file %1 could not be copied; the server's project folder was left as it was.")         \
    X(mc_StrIssuePlaceFail, "%1 could not be replaced; the server's project folder was left as it was.")               \
    X(mc_StrPrintFail, "The plan could not be printed.")                                                               \
    X(mc_StrStartZoneSkip,                                                                                             \
        "Panel %1 starts its zones at %2: these devices would pass zone 999 and are not listed: %3")                   \
    X(mc_StrPrjBadName, "The project cannot be named %1")                                                              \
    X(mc_StrPrjFolderTaken, "The folder %1 already holds a project. Do you want to replace it?")                       \
    X(mc_StrPrjFolderFail, "The project folder %1 cannot be made")                                                     \
    X(mc_StrPrjWriteFail, "The project file could not be written")                                                     \
    X(mc_StrNoZoneNumber, "No zone can be added: every zone number has been used")                                     \
    X(mc_StrBadLangName, "Invalid language name: %1")                                                                  \
    X(mc_StrPrjReservedName, "\"%1\" is the name of a folder of the program; choose another project name")             \
    X(mc_StrDbNoDriver, "The database driver %1 is not available")                                                     \
    X(mc_StrDbNoFile, "The database file %1 does not exist")                                                           \
    X(mc_StrDbNotOpen, "The database is not open")

// A separate list, so its single text gets the section name def in the table. Every expansion
// places it after the gph list, so it is the last row, the last member pointer and the last field.
#define QOR_DESIGNER_DEF_TEXTS(X) X(mc_StrLangSet, "Language Set")

namespace qor::designer {

// The text variables of the designer. Empty until the first load; each load
// assigns every one of them, from the file or from its English default.
struct ModLng {
#define QOR_DECLARE_TEXT(key, english) QString key;
    // A table row is matched to its field through &ModLng::key, not through the field's position
    // in the struct. Reordering these fields therefore does not break the loading; only the two
    // arrays in ModLng.cpp must keep the same order.
    QOR_DESIGNER_GPH_TEXTS(QOR_DECLARE_TEXT)
    QOR_DESIGNER_DEF_TEXTS(QOR_DECLARE_TEXT)
#undef QOR_DECLARE_TEXT

    // Every variable set to its English default.
    static ModLng english();
};

// Buffer size of one designer text: values are cut to 255 bytes.
inline constexpr int kDesignerTextBuffer = 256;

// The designer's table of texts, section "gph" in reading order, then "def".
std::span<const LanguageText> designerLanguageTable();

// Loads every designer text from Language/<stem>.ini under the program
// folder; a missing file, section or key gives the English default.
void LoadLanguage(ModLng& texts, const QString& stem);

} // namespace qor::designer

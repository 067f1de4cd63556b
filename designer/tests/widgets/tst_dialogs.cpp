/*
 * Widget tests of the designer's dialogs in English: adding and editing a project and a zone,
 * finding a device, the custom icon size and the device information form. Each test checks the
 * captions, then drives the buttons. It checks what reaches the shared state, or which texts land
 * in the fixture's boxes list when input is refused. The fixture sets an 800x600 zone size and
 * starts a project named Project1, which the edit dialogs show.
 */
#include "../ProjectFixture.h"

#include "FrmAddPrj.h"
#include "FrmAddZone.h"
#include "FrmCustom.h"
#include "FrmDevice.h"
#include "FrmFind.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace qor;
using namespace qor::designer;

namespace {
class DialogWidgets : public ProjectFixture
{
protected:
    ModLng texts = ModLng::english();
    void SetUp() override
    {
        ProjectFixture::SetUp();
        state.m_NormalX = 800;
        state.m_NormalY = 600;
        state.NewProject("Project1");
    }
};
} // namespace

TEST_F(DialogWidgets, AddPrj)
{
    // For FrmAddPrj, false opens the add form and true the edit form. FrmAddZone reads its flag
    // the other way round.
    FrmAddPrj dialog(state, texts, false);
    dialog.open();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.windowTitle(), "Add Project");
    EXPECT_EQ(dialog.Label1->text(), "Project Name :");
    EXPECT_EQ(dialog.Label3->text(), "Project picture :");
    EXPECT_EQ(dialog.Label4->text(), "Zone size :");
    EXPECT_EQ(dialog.CmdOK->text(), "OK");
    EXPECT_EQ(dialog.CmdCancel->text(), "Cancel");
    // The zone size shows the state's 800x600 and cannot be changed here.
    EXPECT_EQ(dialog.CmbZonesize->currentText(), "800x600");
    EXPECT_FALSE(dialog.CmbZonesize->isEnabled());
    EXPECT_EQ(dialog.Text1->maxLength(), 64);

    // A refused OK shows the message and keeps the dialog open, so the user can correct the name.
    dialog.CmdOK->click(); // empty name: refused, stays open
    EXPECT_EQ(boxes, QStringList({ "Please input the project name" }));
    EXPECT_TRUE(dialog.isVisible());
    dialog.Text1->setText("Tower");
    dialog.CmdOK->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(state.strPrjName, "Tower");
}

TEST_F(DialogWidgets, EditPrjCancelChangesNothing)
{
    state.strPrjPic = "/p.bmp";
    FrmAddPrj dialog(state, texts, true);
    dialog.open();
    EXPECT_EQ(dialog.windowTitle(), "Edit Project");
    EXPECT_EQ(dialog.Text1->text(), "Project1");
    EXPECT_EQ(dialog.Text3->text(), "/p.bmp");
    dialog.Text1->setText("Changed");
    // Cancel closes the dialog without writing the changed name back.
    dialog.CmdCancel->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(state.strPrjName, "Project1");
}

TEST_F(DialogWidgets, AddZone)
{
    addZone("Hall");
    FrmAddZone dialog(state, texts, true);
    dialog.open();
    EXPECT_EQ(dialog.windowTitle(), "Add Zone");
    EXPECT_EQ(dialog.Label1->text(), "Zone name :");
    EXPECT_EQ(dialog.Label2->text(), "backpicture :");
    EXPECT_EQ(dialog.Label3->text(), "backcolor :");
    // A new zone's colour starts as the window background.
    EXPECT_EQ(dialog.colour(), FrmAddZoneLogic::kWindowBackground);
    dialog.Text1->setText("Hall");
    dialog.CmdOK->click();
    // A name already in use is refused, and the dialog stays open.
    EXPECT_EQ(boxes, QStringList({ "already existing this zone name, choose another one" }));
    EXPECT_TRUE(dialog.isVisible());
    dialog.Text1->setText("Store");
    dialog.setColour(0x0000FF);
    // The colour 0x0000FF shows as pure red, so its low byte is the red part.
    EXPECT_EQ(dialog.Text3->palette().color(QPalette::Window), QColor(255, 0, 0));
    dialog.CmdOK->click();
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_EQ(state.colZones.Count(), 2);
    EXPECT_EQ(state.curZone->name, "Store");
    // The zone added on OK becomes the current zone and keeps the colour number as given.
    EXPECT_EQ(state.curZone->backcolor, 0x0000FF);
}

TEST_F(DialogWidgets, EditZoneShowsTheCurrentZone)
{
    const ZonePtr hall = addZone("Hall", "/hall.bmp");
    hall->backcolor = 0x00FF00;
    state.curZone = hall;
    FrmAddZone dialog(state, texts, false);
    dialog.open();
    EXPECT_EQ(dialog.windowTitle(), "Edit Zone");
    EXPECT_EQ(dialog.Text1->text(), "Hall");
    EXPECT_EQ(dialog.Text2->text(), "/hall.bmp");
    EXPECT_EQ(dialog.colour(), 0x00FF00);
    dialog.CmdCancel->click();
    EXPECT_EQ(hall->name, "Hall");
}

TEST_F(DialogWidgets, FindSelectsTheDevice)
{
    const ZonePtr zone = addZone("Hall");
    // Like the designer, the zone has a node in the fake view's tree.
    view.treeAddZoneNode(zone->collectionKey(), "Hall", zone);
    addDevice(zone, "001002", 0);
    FrmFind dialog(state, texts);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Find device");
    EXPECT_EQ(dialog.Label1->text(), "DevNumber :");
    EXPECT_EQ(dialog.CmdOK->text(), "Find");
    dialog.Text1->setText("001002");
    dialog.CmdOK->click();
    // A successful find leaves the dialog open, makes the device's zone current and marks the
    // device as the last selected.
    EXPECT_TRUE(dialog.isVisible()); // stays for the next find
    EXPECT_EQ(state.curZone, zone);
    EXPECT_EQ(zone->lastseldev, zone->devices.Item(1));
    dialog.CmdCancel->click();
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(DialogWidgets, CustomSize)
{
    FrmCustom dialog(state, texts);
    dialog.open();
    EXPECT_EQ(dialog.windowTitle(), "Custom icon size");
    EXPECT_EQ(dialog.Label1->text(), "Size :");
    EXPECT_EQ(dialog.Label2->text(), "pixels");
    EXPECT_EQ(dialog.Text1->text(), "16");
    EXPECT_EQ(dialog.Text1->maxLength(), 2);
    // The field takes two characters, so 65 fits; the 64-pixel limit is checked on OK.
    dialog.Text1->setText("65");
    dialog.Command1->click();
    EXPECT_EQ(boxes, QStringList({ "The maximal size is 64 pixels" }));
    EXPECT_TRUE(dialog.isVisible());
    dialog.Text1->setText("24");
    dialog.Command1->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(state.nDevSize, 24);
}

TEST_F(DialogWidgets, DeviceInformation)
{
    FrmDevice form(texts);
    ClsDevice d;
    d.DeviceNumber = "003012";
    d.ControllerID = 2;
    d.LoopNumber = 1;
    d.ZoneNumber = 3;
    d.Mark = "Hall east";
    d.DeviceTypeID = 41;
    d.DeviceTypeName = "Smoke";
    form.setDevice(d);
    form.show();
    EXPECT_EQ(form.windowTitle(), "Device Information");
    EXPECT_EQ(form.Label1->text(), "DevNumber :");
    EXPECT_EQ(form.Label2->text(), "FACP :");
    EXPECT_EQ(form.Label6->text(), "TypeName :");
    EXPECT_EQ(form.Label7->text(), "003012");
    EXPECT_EQ(form.Label8->text(), "2");
    EXPECT_EQ(form.Label9->text(), "1");
    EXPECT_EQ(form.Label10->text(), "3");
    EXPECT_EQ(form.Text1->text(), "Hall east");
    // The type line joins the type number and name with a dash.
    EXPECT_EQ(form.Label12->text(), "41-Smoke");
    // A long location shows its start, also after a shorter one.
    d.Mark = "Ground floor, east wing, corridor beside the kitchen, above the fire door to the yard";
    form.setDevice(d);
    EXPECT_EQ(form.Text1->text(), d.Mark);
    // With the cursor at 0, a location longer than the field shows its start.
    EXPECT_EQ(form.Text1->cursorPosition(), 0);
    // Its own timer hides it.
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_EQ(form.Timer1->interval(), FrmDevice::kHideAfterMs);
    // Calling the timer's handler directly hides the form without waiting for the interval.
    form.Timer1_Timer();
    EXPECT_FALSE(form.isVisible());
}

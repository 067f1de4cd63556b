/*
 * Backs the zone dialog. When editing, it fills the fields from the current zone. On OK it checks
 * the name, then either builds a new zone or changes the current one. Both paths give the zone the
 * project's plan size and push its picture, colour and size to the view. A new zone also gets the
 * next zone number and a tree node, and becomes the current zone.
 */
#include "FrmAddZoneLogic.h"

#include "DesignerView.h"
#include "FileOperation.h"
#include "MessageBox.h"
#include "ModPublic.h"
#include "Rounding.h"

#include <limits>

namespace qor::designer {

FrmAddZoneLogic::FrmAddZoneLogic(ModPublic& state, const ModLng& texts, bool m_bAdd)
    : m_state(state)
    , m_texts(texts)
    , m_bAdd(m_bAdd)
{
}

QString FrmAddZoneLogic::caption() const
{
    return m_bAdd ? m_texts.mc_StrAddZone : m_texts.mc_StrEditZone;
}

QString FrmAddZoneLogic::initialName() const
{
    // The fields start from the current zone only when editing. Adding, or editing with no current
    // zone, starts empty, and with the window colour in initialColour.
    return !m_bAdd && m_state.curZone ? m_state.curZone->name : QString();
}

QString FrmAddZoneLogic::initialPicture() const
{
    return !m_bAdd && m_state.curZone ? m_state.curZone->picpath : QString();
}

std::int32_t FrmAddZoneLogic::initialColour() const
{
    return !m_bAdd && m_state.curZone ? m_state.curZone->backcolor : kWindowBackground;
}

QString FrmAddZoneLogic::pictureFilter() const
{
    return PictureFileFilter(m_texts.mc_StrAllPic);
}

bool FrmAddZoneLogic::CmdOK(const QString& name, const QString& picture, std::int32_t colour)
{
    const unsigned info = MB_OK | MB_ICONINFORMATION;
    if (name.isEmpty()) {
        MessageBox(m_texts.mc_StrInputZoneName, m_texts.gc_StrMsgTitle, info);
        return false;
    }
    if (ModPublic::bInvalidName(name)) {
        MessageBox(
            m_texts.mc_StrZoneNotInclude + QLatin1Char(' ') + ModPublic::nameRuleChars(), m_texts.gc_StrMsgTitle, info);
        return false;
    }
    int sameName = 0;
    for (const ZonePtr& zone : m_state.colZones)
        sameName += zone->name == name ? 1 : 0;
    // Keeping the name in edit mode is allowed, although the loop above counts the zone itself:
    // editing zone A and keeping the name A gives sameName 1 but renamed false.
    const bool renamed = m_bAdd || !m_state.curZone || name != m_state.curZone->name;
    if (renamed && sameName >= 1) {
        MessageBox(m_texts.mc_StrExistZoneChooseAnother, m_texts.gc_StrMsgTitle, info);
        return false;
    }

    // Zone numbers are never reused; once the last one is handed out no zone
    // can be added.
    if (m_bAdd && m_state.nZoneKey >= std::numeric_limits<std::int32_t>::max()) {
        MessageBox(m_texts.mc_StrNoZoneNumber, m_texts.gc_StrMsgTitle, MB_OK | MB_ICONWARNING);
        // True closes the dialog, because this refusal cannot be cured by other input, unlike the
        // messages above.
        return true;
    }

    ZonePtr zone;
    if (m_bAdd) {
        // The current zone's selection borders are cleared before the new zone replaces it as
        // current.
        if (m_state.curZone)
            m_state.ClearAllBorder();
        zone = std::make_shared<ClsZone>();
    } else {
        // The edit command is offered on a zone only; without one there is
        // nothing to change.
        zone = m_state.curZone;
        if (!zone)
            return true;
    }
    zone->name = name;
    // An empty picture field keeps the zone's present picture path.
    if (!picture.isEmpty())
        zone->picpath = picture;
    zone->backcolor = colour;
    zone->SetWidth(m_state.m_NormalX);
    zone->oldWidth = m_state.m_NormalX;
    zone->SetHeight(m_state.m_NormalY);
    zone->OldHeight = m_state.m_NormalY;

    DesignerView* view = m_state.view();
    if (view) {
        // A picture the view cannot load is cleared, so the zone keeps no path that failed.
        if (!view->loadBackPicture(zone->picpath))
            zone->picpath.clear();
        view->setBackColor(zone->backcolor);
        view->setCanvasSize(zone->Width(), zone->Height());
        view->SetBackFrame();
        view->ResizeControl();
    }

    if (m_bAdd) {
        // The check above keeps nZoneKey below the 32-bit maximum, so adding one stays in range.
        m_state.nZoneKey = toInt32(double(m_state.nZoneKey) + 1);
        zone->key = m_state.nZoneKey;
        const QString key = zone->collectionKey();
        // nd records the key only when the tree took the node; the zone joins colZones and becomes
        // current either way.
        if (view && view->treeAddZoneNode(key, zone->name, zone)) {
            zone->nd = key;
            view->treeExpandNode(QStringLiteral("root"));
            view->treeSelectNode(key);
        }
        m_state.colZones.Add(zone, key);
        m_state.curZone = zone;
    } else if (view && !zone->nd.isEmpty()) {
        view->treeSetNodeText(zone->nd, zone->name);
    }
    return true;
}

} // namespace qor::designer

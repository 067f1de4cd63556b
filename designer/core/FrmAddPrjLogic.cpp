/*
 * Runs the add and edit project dialog: it gives the dialog's caption and starting values and, on
 * OK, checks the name and size and applies them to the shared ModPublic state. In edit mode the
 * open project is changed in place. Otherwise a changed project is first offered for saving, and
 * then a new project is started. CmdOK gives false only when it refuses the name or size entry.
 */
#include "FrmAddPrjLogic.h"

#include "DesignerView.h"
#include "FileOperation.h"
#include "MessageBox.h"
#include "ModPublic.h"
#include "Rounding.h"

namespace qor::designer {

FrmAddPrjLogic::FrmAddPrjLogic(ModPublic& state, const ModLng& texts, bool bEdit)
    : m_state(state)
    , m_texts(texts)
    , m_bEdit(bEdit)
{
}

QString FrmAddPrjLogic::caption() const
{
    return m_bEdit ? m_texts.mc_StrEditPrj : m_texts.mc_StrAddPrj;
}

QString FrmAddPrjLogic::initialName() const
{
    return m_bEdit ? m_state.strPrjName : QString();
}

QString FrmAddPrjLogic::initialPicture() const
{
    return m_bEdit ? m_state.strPrjPic : QString();
}

QString FrmAddPrjLogic::sizeEntry() const
{
    // A project with no size yet (m_NormalX is 0) is offered 1024x624.
    if (m_state.m_NormalX != 0)
        return QString::number(m_state.m_NormalX) + QLatin1Char('x') + QString::number(m_state.m_NormalY);
    return QStringLiteral("1024x624");
}

QString FrmAddPrjLogic::pictureFilter() const
{
    return PictureFileFilter(m_texts.mc_StrAllPic);
}

bool FrmAddPrjLogic::CmdOK(const QString& name, const QString& picture, const QString& entry)
{
    if (name.isEmpty()) {
        MessageBox(m_texts.mc_StrInputPrjName, m_texts.gc_StrMsgTitle, MB_OK | MB_ICONINFORMATION);
        return false;
    }
    if (ModPublic::bInvalidName(name)) {
        MessageBox(m_texts.mc_StrPrjNotInclude + ModPublic::nameRuleChars(), m_texts.gc_StrMsgTitle,
            MB_OK | MB_ICONINFORMATION);
        return false;
    }
    // The project's folder is named after it: it may not take the place of a
    // folder the program keeps its own files in.
    if (ModPublic::bReservedProjectName(name)) {
        MessageBox(m_texts.mc_StrPrjReservedName.arg(name), m_texts.gc_StrMsgTitle, MB_OK | MB_ICONINFORMATION);
        return false;
    }
    // The entry reads "WxH". With no 'x', x is -1, so left(-1) and mid(0) both give the whole
    // text: "800" makes 800x800. Text that is not a number gives 0.
    const qsizetype x = entry.indexOf(QLatin1Char('x'));
    std::int16_t width = 0, height = 0;
    try {
        width = toInt16(entry.left(x).toDouble());
        height = toInt16(entry.mid(x + 1).toDouble());
    } catch (const std::overflow_error&) {
        // A size that does not fit 16 bits refuses the entry without a message.
        return false;
    }
    DesignerView* view = m_state.view();

    if (m_bEdit) {
        m_state.strPrjPic = picture;
        m_state.m_NormalX = width;
        m_state.m_NormalY = height;
        // Every zone takes the new plan size at zoom 1 and also records it as its old size.
        for (const ZonePtr& zone : m_state.colZones) {
            zone->SetWidth(width);
            zone->oldWidth = width;
            zone->SetHeight(height);
            zone->OldHeight = height;
        }
        m_state.SetEdited(true);
        // Only a changed name sets bNewPrj; keeping the same name leaves the flag as it was.
        if (name != m_state.strPrjName)
            m_state.bNewPrj = true;
        if (view)
            view->treeSetNodeText(QStringLiteral("root"), name);
        m_state.strPrjName = name;
        return true;
    }

    // Only a named project with unsaved changes is offered for saving. Answering No keeps that
    // project open and ends the dialog without starting a new one.
    if (!m_state.strPrjName.isEmpty() && m_state.bEdited) {
        const QString question = m_texts.mc_Strproject + QStringLiteral(": ") + m_state.strPrjName + QLatin1Char(' ')
            + m_texts.mc_StrMdfAndOpenNew;
        if (MessageBox(question, m_texts.gc_StrMsgTitle, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return true;
        if (!m_state.SaveProject()) {
            // Declining to replace another project's folder is the user's
            // own answer: nothing more is said.
            if (!m_state.saveDeclined())
                MessageBox(m_texts.mc_StrSavePrj + QStringLiteral(" : ") + m_state.strPrjName + QLatin1Char(' ')
                        + m_texts.mc_StrError,
                    m_texts.gc_StrMsgTitle, MB_OK | MB_ICONERROR);
            // When the save fails, no new project is started, so the unsaved changes stay in
            // memory.
            return true;
        }
    }
    // The new project's picture and size go into the state before NewProject starts it; the canvas
    // is cleared afterwards.
    m_state.strPrjPic = picture;
    m_state.m_NormalX = width;
    m_state.m_NormalY = height;
    m_state.NewProject(name);
    if (view)
        view->clearCanvas();
    // A fresh project counts as changed, so it has changes to save.
    m_state.SetEdited(true);
    return true;
}

} // namespace qor::designer

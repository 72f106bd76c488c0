#include "TermData.h"

#include "GetWebData.h"
#include "config/AppTextStrings.h"
#include "config/Globals.h"
#include "config/ProcedureKeys.h"
#include "config/RegistrySettings.h"
#include "config/TextList.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "platform/StringList.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcLink)

namespace {
const QString RetrievalError = QStringLiteral("Error Retrieving Registry data.");

// One exchange through the server link; the reply text comes back.
QString fetch(const char *key, const QString &data, bool sequenced)
{
    if (!F_GetWebData || !UrlConfig)
        throw Exception(QStringLiteral("The server link is not ready"));
    F_GetWebData->SetQueryRequest(UrlConfig->GetURL(QString::fromLatin1(key)), data, sequenced);
    F_GetWebData->ShowModal();
    return F_GetWebData->GetReplyText();
}

// No table came: the reply never arrived (no host, no connection, HTTP failure, unreadable
// reply) or the server refused (its own STATUS, an unknown region). A reply without STATUS
// still counts as the table, empty or not.
bool exchangeFailed()
{
    const int status = F_GetWebData->StatusCode;
    return status != TF_GetWebData::StatusOk && status != TF_GetWebData::StatusNoStatus;
}
} // namespace

void LoadTexts(TTermDataHost &host, const QString &regionId, const QString &version)
{
    if (!AppTexts) {
        Messages::ShowError(RetrievalError);
        host.PostQuit();
        return;
    }
    const QString currentVersion = AppTexts->TextVersion;
    const QString currentRegion = AppTexts->GetRegionID();
    if (version != QLatin1String("0") && version == currentVersion && currentRegion == regionId)
        return;

    try {
        host.SetSequenced(false);
        TStringList list;
        list.SetText(fetch(ProcKey::KPXSTRDATA, QStringLiteral("Regionid=") + regionId, false));
        // the whole table is stored in one transaction: together or not at all
        TRegistryBatch batch(HKEY_CURRENT_USER);
        for (int i = 0; i < list.Count(); ++i) {
            const QString name = list.Names(i);
            if (!name.isEmpty() && name.left(4) == QLatin1String("TEXT"))
                AppTexts->PutText(name, list.Values(name));
        }
        if (exchangeFailed()) {
            // keep the old version and region so that the next logon asks again
            qCWarning(lcLink) << "text table not received, status" << F_GetWebData->StatusCode;
        } else {
            if (version != QLatin1String("0"))
                AppTexts->CommitVersion(version);
            AppTexts->SetRegionID(regionId);
        }
        if (!batch.Commit())
            throw Exception(QStringLiteral("The text table could not be stored"));
        host.SetButtonCaptions();
    } catch (const std::exception &) {
        Messages::ShowError(RetrievalError);
        host.PostQuit();
    }
}

void LoadTermParams(TTermDataHost &host)
{
    try {
        if (!TermRegistry)
            throw Exception(QStringLiteral("The settings store is not ready"));
        TStringList list;
        host.SetSequenced(true);
        list.SetText(fetch(ProcKey::KPXTERMPARAMS, QString(), true));
        TRegistryBatch batch(HKEY_CURRENT_USER);
        for (int i = 0; i < list.Count(); ++i) {
            const QString name = list.Names(i);
            if (name.isEmpty())
                continue;
            if (name.left(5) == QLatin1String("PARAM"))
                TermRegistry->SetParam(name, list.Values(name));
        }
        if (!batch.Commit())
            throw Exception(QStringLiteral("The parameters could not be stored"));
    } catch (const std::exception &) {
        Messages::ShowError(RetrievalError);
        host.PostQuit();
    }
}

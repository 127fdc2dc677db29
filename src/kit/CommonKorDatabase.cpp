#include "kit/CommonKor.h"

// Placeholder until the local database work lands.
bool CommonKor::initDatabase()
{
    return true;
}

bool CommonKor::openDatabaseInDataFolder(const QString&)
{
    return false;
}

bool CommonKor::openDatabaseInDirectory(const QString&)
{
    return false;
}

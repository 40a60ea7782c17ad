#include "Source/Vost/MovieHelper.h"

#include "Platform/Movie/QTEffectCatalog.h"
#include "Zz/ZzException.h"

MovieHelper::MovieHelper(QTProgressProc progressProc) : fProgressProc(std::move(progressProc))
{
  ThrowOnOSStatus(QTEffectCatalog::GetEffectsList(0, 2, &fEffectsList));
}

MovieHelper::~MovieHelper()
{
  QTDisposeAtomContainer(fEffectsList);
}

MovieHelper& theMovieHelper()
{
  static MovieHelper helper;
  return helper;
}

/*
 * Only binds the pile's fields to their names; MoneyCreating raises moneyNum and appends to
 * moneyList.
 */
#include "economy/MoneyCollect.h"

void MoneyCollect::reflect(FieldVisitor& v) {
    v.field("moneyNum", moneyNum);
    v.field("moneyList", moneyList);
    v.field("CollectActive", CollectActive);
    v.field("moneyTarget", moneyTarget);
    v.field("motionSpeed", motionSpeed);
    v.field("moneylabel", moneylabel);
    v.field("recollect", recollect);
}

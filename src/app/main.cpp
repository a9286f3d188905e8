// 青禾股票基金实时估值查询软件: program start.
#include "app/program.h"

int main(int argc, char** argv) {
    return RunProgram(argc, argv);
}

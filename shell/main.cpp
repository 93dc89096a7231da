// Tarnwick: the game lobby program.

int main()
{
    return 0;
}

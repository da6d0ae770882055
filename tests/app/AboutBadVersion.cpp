// Carries a version resource for the About tests; does nothing when run.
int main()
{
    return 0;
}

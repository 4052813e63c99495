/*
    Stored procedure for creating entity definitions.
    None yet: entity definitions are written by the service itself.
*/

/*
    Stored procedure for creating schemas.
    None yet: schemas are written by the service itself.
*/

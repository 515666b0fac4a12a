# Its text colour is the colour that the add-on panel's mark-up returns to.
name
	DIALOG_DESCRIPTION
image_filename
	
image_path
	$HERE
